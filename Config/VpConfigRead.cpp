#include <climits>
#include <cstdint>

#include "Base/FileUtil.h"
#include "Base/StringUtil.h"
#include "Base/VpConfig.h"
#include "Config/VpConfigDefaultFile.h"
#include "Config/VpConfigInternal.h"
#include "platform/ModulePath.h"
#include "platform/PathSeparator.h"
#include "platform/WholeFile.h"
#include "Config/XmlDocument.h"
#include "platform/tilo.h"

using Base::details::StoreField;
using Base::platform::CXmlDocument;

namespace {

using Base::details::ParseNumber;

bool InRange(int iValue, int iLow, int iHigh) { return iValue >= iLow && iValue <= iHigh; }

// Reads the number of one attribute of the current element and stores it when accepted.
// Returns the number read.
template <class Accept>
int ReadInto(const CXmlDocument& doc, const char* pszAttribute, int& field, Accept accept) {
  const int iValue = ParseNumber(doc.GetAttrib(pszAttribute));
  // A refused number leaves the field with its earlier value, not a default, and so does an
  // element missing from the file. The caller gets the number as read even when it was refused.
  if (accept(iValue)) StoreField(field, iValue);
  return iValue;
}

bool ZeroOrOne(int v) { return v == 0 || v == 1; }
bool Positive(int v) { return v > 0; }
bool Port(int v) { return v == -1 || InRange(v, 49152, 65535); }

// Each element is looked up among all children of config, whatever its place: the default
// file writes SendDelaydata before BufferSize while the table reads it after nld, and a hand
// edit may move any line.
bool FindSetting(CXmlDocument& doc, const char* pszElement) {
  doc.ResetChildPos();
  return doc.FindElem(pszElement);
}

void ReadSettings(CXmlDocument& doc) {
  using C = CVpConfig;
  if (FindSetting(doc, "decodeERC")) {
    ReadInto(doc, "ERCLever", C::m_iERCLever, [](int v) { return InRange(v, -1, 3); });
    ReadInto(doc, "DisplayErrorRate", C::m_iDisplayErrorRate,
             [](int v) { return InRange(v, 0, 100); });
  }
  if (FindSetting(doc, "DemuxModel"))
    ReadInto(doc, "DemuxModel", C::m_iIsOpenDemuxModel, ZeroOrOne);
  if (FindSetting(doc, "DrawCallbak")) {
    ReadInto(doc, "DrawCallbak", C::m_iIsOpenDrawCallbak, ZeroOrOne);
  }
  if (FindSetting(doc, "DisplayCardMode")) {
    ReadInto(doc, "IsOpenConfig", C::m_iIsOpenConfig_displayCardMode, [](int v) { return v >= 0; });
    ReadInto(doc, "DisplayCardMode", C::m_iDisplayCardMode, [](int v) { return InRange(v, 1, 4); });
  }
  if (FindSetting(doc, "BufferSize")) {
    // The bounds are in bytes: 51200 is 50 * 1024 and 94371840 is 90 * 1024 * 1024.
    ReadInto(doc, "playctrl_buffer_size", C::m_iPlayctrl_buffer_size,
             [](int v) { return v == -1 || InRange(v, 51200, 94371840); });
    ReadInto(doc, "network_perfor_value", C::m_iNetwork_perfor_value,
             [](int v) { return v == -2 || v == -1 || v == 1 || InRange(v, 6, 45); });
  }
  if (FindSetting(doc, "Streamcontrol")) {
    ReadInto(doc, "StreamControl", C::m_iIsOpenStreamControl,
             [](int v) { return InRange(v, -2, 2); });
  }
  if (FindSetting(doc, "DistributionOptimize")) {
    ReadInto(doc, "IsDistributionOptimize", C::m_iIsDistributionOptimize, ZeroOrOne);
  }
  if (FindSetting(doc, "WriteWholeStreamOrLog")) {
    ReadInto(doc, "write_whole_stream", C::m_iIsWriteWholeStream, ZeroOrOne);
    ReadInto(doc, "write_whole_log", C::m_iIsWriteWholeLog, ZeroOrOne);
    ReadInto(doc, "max_filesize", C::m_iMaxFileSizeWholeStreamOrLog, Positive);
    ReadInto(doc, "effectivetime", C::m_iXmlEffectiveTimeWholeStreamOrLog, Positive);
  }
  if (FindSetting(doc, "gb35114")) ReadInto(doc, "IsOpen", C::m_iIsOpenGb35114, ZeroOrOne);
  if (FindSetting(doc, "qualityAnalys")) {
    ReadInto(doc, "IsOpenConfig", C::m_iIsqualityAnalys, [](int v) { return InRange(v, 0, 2); });
    ReadInto(doc, "cycle_time", C::m_qualityAnalys_cycleTime, Positive);
    ReadInto(doc, "MediaConfig", C::m_iMediaConfig, [](int v) { return InRange(v, 0, 2); });
  }
  if (FindSetting(doc, "nld")) ReadInto(doc, "IsOpen", C::m_iIsOpenNLD, ZeroOrOne);
  if (FindSetting(doc, "SendDelaydata")) {
    const int iOpen = ReadInto(doc, "IsOpenConfig", C::m_iIsOpenConfig_sendDelaydata, ZeroOrOne);
    // The default file has always written the period as "cycletime": read that spelling when
    // the element has no cycle_time, so the file reads back as it was written.
    const char* pszCycle =
        doc.HasAttrib("cycle_time") || !doc.HasAttrib("cycletime") ? "cycle_time" : "cycletime";
    // A period of 0 is taken only when the switch just read is 1; with switch 0 and period 120, as
    // in the default file, 120 is stored.
    ReadInto(doc, pszCycle, C::m_sendDelaydata_cycleTime,
             [iOpen](int v) { return v != 0 || iOpen == 1; });
  }
  if (FindSetting(doc, "ConvertToMP4Format")) {
    ReadInto(doc, "ConvertMP4", C::m_iIsConvertMP4, [](int v) { return InRange(v, -1, 1); });
  }
  if (FindSetting(doc, "Adapt")) {
    ReadInto(doc, "RealAdapt", C::m_iIsOpenConfig_RealAdapt, ZeroOrOne);
    ReadInto(doc, "PlayBackAdapt", C::m_iIsOpenConfig_PlayBackAdapt, ZeroOrOne);
  }
  if (FindSetting(doc, "SetDisplayEngine")) {
    ReadInto(doc, "DisplayEngine", C::m_iDisplayEngine,
             [](int v) { return v == 3 || v == 300 || v == 400; });
  }
  if (FindSetting(doc, "SetInstanceType")) {
    ReadInto(doc, "InstanceType", C::m_iInstanceType, ZeroOrOne);
    // The type comes from the field, not from the number just parsed, so after a refused
    // InstanceType the Value is still judged by the type in force.
    const int iType = Base::details::LoadShared(C::m_iInstanceType);
    const int iValue = ParseNumber(doc.GetAttrib("Value"));
    // The unit of m_iValue depends on the type: bytes for type 0, seconds for type 1. Here 5120
    // becomes 5242880, and the upper limit 51200 becomes 52428800, well within an int. A Value of
    // 20 under type 0 passes neither test and is dropped.
    if (iType == 0 && InRange(iValue, 5120, 51200)) StoreField(C::m_iValue, iValue * 1024);
    if (iType == 1 && InRange(iValue, 6, 30)) StoreField(C::m_iValue, iValue);
  }
  if (FindSetting(doc, "PortRange")) {
    ReadInto(doc, "UdpMinPort", C::m_iUdpMinPort, Port);
    ReadInto(doc, "UdpMaxPort", C::m_iUdpMaxPort, Port);
    ReadInto(doc, "TcpMinPort", C::m_iTcpMinPort, Port);
    ReadInto(doc, "TcpMaxPort", C::m_iTcpMaxPort, Port);
  }
  if (FindSetting(doc, "ReStartDp")) {
    ReadInto(doc, "ReStartDpIsOpen", C::m_iReStartDpIsOpen, ZeroOrOne);
  }
  if (FindSetting(doc, "TarnDecode")) {
    ReadInto(doc, "SetTarnDecode", C::m_iTarnDecode, [](int v) { return v == 1; });
  }
  if (FindSetting(doc, "Test")) {
    ReadInto(doc, "ReStartDpErrType", C::m_iReStartDpErrType,
             [](int v) { return InRange(v, 0, 6); });
  }
  if (FindSetting(doc, "StrategyEnable")) {
    ReadInto(doc, "SetStrategyEnable", C::m_iStrategyEnable, ZeroOrOne);
  }
  if (FindSetting(doc, "TimeCorrection")) {
    ReadInto(doc, "SetTimeCorrection", C::s_iTimeCorrection, ZeroOrOne);
  }
  if (FindSetting(doc, "FrameDrag")) ReadInto(doc, "SetFrameDrag", C::s_iFrameDrag, ZeroOrOne);
}

// The directory of the library's own module: everything before the last separator.
std::string OwnModuleDirectory() {
  const std::string strModule = Base::platform::GetOwnModulePath();
  const size_t iSeparator = strModule.find_last_of("/\\");
  return iSeparator == std::string::npos ? strModule : strModule.substr(0, iSeparator);
}

}  // namespace

namespace Base::details {

int ParseNumber(const std::string& strText) {
  const char* p = strText.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool bNegative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t iValue = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    iValue = iValue * 10 + (*p - '0');
    // Capping at 2147483648 in each round keeps the next multiplication far inside 64 bits however
    // many digits follow. The cap is one above INT_MAX because a negative number may reach
    // -2147483648; a positive one is brought down to 2147483647 below. The text -9999999999 thus
    // ends as -2147483648.
    if (iValue > static_cast<int64_t>(INT_MAX) + 1) iValue = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (bNegative) iValue = -iValue;
  if (iValue > INT_MAX) return INT_MAX;
  return static_cast<int>(iValue);
}

std::string ConfigFileOf(const std::string& strDir) {
  return Base::platform::JoinPath(strDir, "Config_vp.xml");
}

}  // namespace Base::details

void CVpConfig::ReadConfigFile(std::string dir) {
  TILO_Guard guard(&configFileMutex);
  Base::details::CVpConfigState& state = Base::details::VpConfigState();
  state.strLastReadDir = dir;
  state.bLastReadDirKnown = true;

  // Capture threads copy this text under the lock; assigning it only when it changes keeps
  // the monitor's steady re-reads from touching it at all.
  const std::string strCapturePath = Base::platform::JoinPath(
      Base::platform::JoinPath(Base::GetclippingPath(dir, 2), "logs"), "videoplay");
  if (m_cWriteStreamOrLogPath != strCapturePath) m_cWriteStreamOrLogPath = strCapturePath;

  const std::string strPath = Base::details::ConfigFileOf(dir);
  std::string& strBytes = state.strReadBuffer;
  // Read first: the file is there at nearly every call, and only a failed read asks whether
  // it is missing (an unreadable file is not replaced).
  if (!Base::platform::ReadWholeFile(strPath, strBytes)) {
    if (TILO_AccessFile(strPath.c_str(), 0) != -1) return;
    // A save cut short between its two renames left the settings beside the name: they are put
    // back rather than replaced by the defaults.
    if (!Base::platform::RestoreInterruptedReplace(strPath)) {
      Base::platform::ReplaceFileAtomically(
          strPath, Base::StringUtil::Local2UTF8(Base::details::DefaultConfigFileText()));
    }
    if (!Base::platform::ReadWholeFile(strPath, strBytes)) return;
  }
  CXmlDocument& doc = state.cachedDocument;
  if (!state.bCacheValid || strBytes != doc.Bytes()) {
    state.bCacheValid = false;
    if (!doc.LoadSwapping(strBytes)) return;
    state.bCacheValid = true;
  }
  doc.ResetToTop();
  if (!doc.FindElem("config") || !doc.IntoElem()) return;
  ReadSettings(doc);
}

void CVpConfig::GetConfigFilePath(std::string& path) { path = OwnModuleDirectory(); }

void CVpConfig::GetDPConfigFilePath(std::string& path) {
  const std::string strDir = OwnModuleDirectory();
  const size_t iSeparator = strDir.find_last_of("/\\");
  if (iSeparator == std::string::npos) {
    path = strDir;
    return;
  }
  const std::string strLast = strDir.substr(iSeparator + 1);
  const bool bIsPd = strLast.size() == 2 && (strLast[0] == 'p' || strLast[0] == 'P') &&
                     (strLast[1] == 'd' || strLast[1] == 'D');
  // Drops one trailing folder named pd, in either letter case: /opt/app/PD gives /opt/app, while
  // /opt/app/pdf stays whole because the name must be exactly two letters long.
  path = bIsPd ? strDir.substr(0, iSeparator) : strDir;
}

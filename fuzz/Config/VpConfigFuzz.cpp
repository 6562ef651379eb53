// fuzz-seconds: 30
// Settings files of any content: reading never crashes and never stores a value outside its
// accepted set, setting an attribute in any document that loads keeps it well-formed, and the
// fast reader of the common form takes a document only when expat reads it the same way.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Base/VpConfig.h"
#include "Config/XmlDocument.h"
#include "Config/XmlTree.h"

namespace {

// The run's own folder under the temporary directory, removed with everything in it when the
// run ends (libFuzzer ends a run through exit()).
class CFuzzDir {
 public:
  CFuzzDir() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("vpconfig-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    m_strPath = m_path.string();
  }
  ~CFuzzDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  CFuzzDir(const CFuzzDir&) = delete;
  CFuzzDir& operator=(const CFuzzDir&) = delete;

  const std::string& Path() const { return m_strPath; }

 private:
  std::filesystem::path m_path;
  std::string m_strPath;
};

const std::string& FuzzDir() {
  static const CFuzzDir s_dir;
  return s_dir.Path();
}

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool Bit(int v) { return v == 0 || v == 1; }

void Check(bool bOk) {
  if (!bOk) std::abort();
}

// Each field holds its value at load or a value its rule accepts.
void CheckFields() {
  using C = CVpConfig;
  Check(In(C::m_iERCLever, -1, 3));
  Check(In(C::m_iDisplayErrorRate, 0, 100));
  Check(Bit(C::m_iIsOpenDemuxModel));
  Check(Bit(C::m_iIsOpenDrawCallbak));
  Check(C::m_iIsOpenConfig_displayCardMode >= 0);
  Check(In(C::m_iDisplayCardMode, 1, 4));
  Check(C::m_iPlayctrl_buffer_size == -1 || In(C::m_iPlayctrl_buffer_size, 51200, 94371840));
  const int n = C::m_iNetwork_perfor_value;
  Check(n == -2 || n == -1 || n == 1 || In(n, 6, 45));
  Check(In(C::m_iIsOpenStreamControl, -2, 2));
  Check(Bit(C::m_iIsDistributionOptimize));
  Check(Bit(C::m_iIsWriteWholeStream));
  Check(Bit(C::m_iIsWriteWholeLog));
  Check(C::m_iMaxFileSizeWholeStreamOrLog > 0);
  Check(C::m_iXmlEffectiveTimeWholeStreamOrLog > 0);
  Check(Bit(C::m_iIsOpenGb35114));
  Check(In(C::m_iIsqualityAnalys, 0, 2));
  Check(C::m_qualityAnalys_cycleTime > 0);
  Check(In(C::m_iMediaConfig, 0, 2));
  Check(Bit(C::m_iIsOpenNLD));
  Check(Bit(C::m_iIsOpenConfig_sendDelaydata));
  Check(In(C::m_iIsConvertMP4, -1, 1));
  Check(C::m_iIsOpenConfig_RealAdapt == -1 || Bit(C::m_iIsOpenConfig_RealAdapt));
  Check(C::m_iIsOpenConfig_PlayBackAdapt == -1 || Bit(C::m_iIsOpenConfig_PlayBackAdapt));
  const int e = C::m_iDisplayEngine;
  Check(e == -1 || e == 3 || e == 300 || e == 400);
  Check(In(C::m_iInstanceType, -1, 1));
  const int v = C::m_iValue;
  Check(v == 0 || In(v, 6, 30) || (In(v, 5120 * 1024, 51200 * 1024) && v % 1024 == 0));
  for (int p : {C::m_iUdpMinPort, C::m_iUdpMaxPort, C::m_iTcpMinPort, C::m_iTcpMaxPort}) {
    Check(p == -1 || In(p, 49152, 65535));
  }
  Check(Bit(C::m_iReStartDpIsOpen));
  Check(C::m_iTarnDecode == -1 || C::m_iTarnDecode == 1);
  Check(In(C::m_iReStartDpErrType, 0, 6));
  Check(C::m_iStrategyEnable == -1 || Bit(C::m_iStrategyEnable));
  Check(C::s_iTimeCorrection == -1 || Bit(C::s_iTimeCorrection));
  Check(C::s_iFrameDrag == -1 || Bit(C::s_iFrameDrag));
}

// Setting a value in the first element below the root keeps the document loadable, with the
// value read back as set.
void CheckSplice(const std::string& strBytes) {
  Base::platform::CXmlDocument doc;
  if (!doc.LoadFromBytes(strBytes)) return;
  if (!doc.FindElem("config") || !doc.IntoElem()) return;
  for (const char* pszName : {"decodeERC", "qualityAnalys", "WriteWholeStreamOrLog"}) {
    doc.ResetChildPos();
    if (!doc.FindElem(pszName)) continue;
    Check(doc.SetAttrib("cycle_time", "-1\"<&'\t"));
    Check(doc.SetAttrib("MediaConfig", 2));
    Base::platform::CXmlDocument again;
    Check(again.LoadFromBytes(doc.Bytes()));
    Check(again.FindElem("config") && again.IntoElem() && again.FindElem(pszName));
    Check(again.GetAttrib("cycle_time") == "-1\"<&'\t");
    Check(again.GetAttrib("MediaConfig") == "2");
  }
}

// The fast reader takes a document only when expat reads it alike, in both encoding modes.
void CheckReaders(const std::string& strBytes) {
  using Base::platform::details::CXmlTree;
  for (const bool bEncodingGiven : {false, true}) {
    CXmlTree common;
    if (!Base::platform::details::ReadCommonXml(strBytes, bEncodingGiven, &common)) continue;
    CXmlTree expat;
    Check(Base::platform::details::ReadWithExpat(strBytes, bEncodingGiven ? "UTF-8" : nullptr,
                                                 &expat));
    Check(Base::platform::details::SameTrees(common, expat));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  const std::string strBytes(reinterpret_cast<const char*>(pData), iSize);
  {
    std::ofstream out(FuzzDir() + "/Config_vp.xml", std::ios::binary | std::ios::trunc);
    out << strBytes;
  }
  CVpConfig::ReadConfigFile(FuzzDir());
  CheckFields();
  CheckSplice(strBytes);
  CheckReaders(strBytes);
  return 0;
}

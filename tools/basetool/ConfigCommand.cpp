// basetool config show|watch|set DIR: the settings of DIR/Config_vp.xml.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/VpConfig.h"
#include "Config/XmlDocument.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"

namespace basetool {

namespace {

const char kUsage[] =
    "usage: basetool config show DIR\n"
    "       basetool config watch DIR [--seconds N]\n"
    "       basetool config set DIR ELEMENT ATTRIBUTE VALUE\n"
    "\n"
    "show:  reads DIR/Config_vp.xml (writing the default file when it is missing) and prints\n"
    "       every setting with the element and attribute it comes from.\n"
    "watch: runs the settings monitor on DIR and prints each change it sees (until killed, or\n"
    "       for N seconds).\n"
    "set:   changes one attribute in place; the rest of the file stays byte for byte.\n";

struct CSetting {
  const char* pszElement;
  const char* pszAttribute;
  int* pField;
};

const std::vector<CSetting>& Settings() {
  static const std::vector<CSetting> kSettings = {
      {"decodeERC", "ERCLever", &CVpConfig::m_iERCLever},
      {"decodeERC", "DisplayErrorRate", &CVpConfig::m_iDisplayErrorRate},
      {"DemuxModel", "DemuxModel", &CVpConfig::m_iIsOpenDemuxModel},
      {"DrawCallbak", "DrawCallbak", &CVpConfig::m_iIsOpenDrawCallbak},
      {"DisplayCardMode", "IsOpenConfig", &CVpConfig::m_iIsOpenConfig_displayCardMode},
      {"DisplayCardMode", "DisplayCardMode", &CVpConfig::m_iDisplayCardMode},
      {"BufferSize", "playctrl_buffer_size", &CVpConfig::m_iPlayctrl_buffer_size},
      {"BufferSize", "network_perfor_value", &CVpConfig::m_iNetwork_perfor_value},
      {"Streamcontrol", "StreamControl", &CVpConfig::m_iIsOpenStreamControl},
      {"DistributionOptimize", "IsDistributionOptimize", &CVpConfig::m_iIsDistributionOptimize},
      {"WriteWholeStreamOrLog", "write_whole_stream", &CVpConfig::m_iIsWriteWholeStream},
      {"WriteWholeStreamOrLog", "write_whole_log", &CVpConfig::m_iIsWriteWholeLog},
      {"WriteWholeStreamOrLog", "max_filesize", &CVpConfig::m_iMaxFileSizeWholeStreamOrLog},
      {"WriteWholeStreamOrLog", "effectivetime", &CVpConfig::m_iXmlEffectiveTimeWholeStreamOrLog},
      {"gb35114", "IsOpen", &CVpConfig::m_iIsOpenGb35114},
      {"qualityAnalys", "IsOpenConfig", &CVpConfig::m_iIsqualityAnalys},
      {"qualityAnalys", "cycle_time", &CVpConfig::m_qualityAnalys_cycleTime},
      {"qualityAnalys", "MediaConfig", &CVpConfig::m_iMediaConfig},
      {"nld", "IsOpen", &CVpConfig::m_iIsOpenNLD},
      {"SendDelaydata", "IsOpenConfig", &CVpConfig::m_iIsOpenConfig_sendDelaydata},
      {"SendDelaydata", "cycle_time", &CVpConfig::m_sendDelaydata_cycleTime},
      {"ConvertToMP4Format", "ConvertMP4", &CVpConfig::m_iIsConvertMP4},
      {"Adapt", "RealAdapt", &CVpConfig::m_iIsOpenConfig_RealAdapt},
      {"Adapt", "PlayBackAdapt", &CVpConfig::m_iIsOpenConfig_PlayBackAdapt},
      {"SetDisplayEngine", "DisplayEngine", &CVpConfig::m_iDisplayEngine},
      {"SetInstanceType", "InstanceType", &CVpConfig::m_iInstanceType},
      {"SetInstanceType", "Value", &CVpConfig::m_iValue},
      {"PortRange", "UdpMinPort", &CVpConfig::m_iUdpMinPort},
      {"PortRange", "UdpMaxPort", &CVpConfig::m_iUdpMaxPort},
      {"PortRange", "TcpMinPort", &CVpConfig::m_iTcpMinPort},
      {"PortRange", "TcpMaxPort", &CVpConfig::m_iTcpMaxPort},
      {"ReStartDp", "ReStartDpIsOpen", &CVpConfig::m_iReStartDpIsOpen},
      {"TarnDecode", "SetTarnDecode", &CVpConfig::m_iTarnDecode},
      {"Test", "ReStartDpErrType", &CVpConfig::m_iReStartDpErrType},
      {"StrategyEnable", "SetStrategyEnable", &CVpConfig::m_iStrategyEnable},
      {"TimeCorrection", "SetTimeCorrection", &CVpConfig::s_iTimeCorrection},
      {"FrameDrag", "SetFrameDrag", &CVpConfig::s_iFrameDrag},
  };
  return kSettings;
}

// The monitor thread writes the fields while this thread reads them.
int Load(const int* pField) { return __atomic_load_n(pField, __ATOMIC_ACQUIRE); }

std::vector<int> Snapshot() {
  std::vector<int> values;
  for (const CSetting& s : Settings()) values.push_back(Load(s.pField));
  return values;
}

bool IsDirectory(const std::string& dir) {
  void* hDir = TILO_OpenDir(dir.c_str());
  if (hDir == nullptr) return false;
  TILO_CloseDir(hDir);
  return true;
}

int Show(const std::string& dir) {
  CVpConfig::ReadConfigFile(dir);
  std::printf("%-24s %-24s %s\n", "element", "attribute", "value");
  for (const CSetting& s : Settings()) {
    std::printf("%-24s %-24s %d\n", s.pszElement, s.pszAttribute, Load(s.pField));
  }
  std::printf("capture folder: %s/record\n", CVpConfig::m_cWriteStreamOrLogPath.c_str());
  return kExitOk;
}

int Watch(const std::string& dir, long iSeconds) {
  CVpConfig::ReadConfigFile(dir);
  std::vector<int> last = Snapshot();
  CVpConfig::WriteStreamOrLogCreateThread(dir);
  std::printf("watching %s/Config_vp.xml\n", dir.c_str());
  std::fflush(stdout);
  const int64_t iStart = TILO_GetTimeTick64();
  while (iSeconds <= 0 || TILO_GetTimeTick64() - iStart < iSeconds * 1000) {
    TILO_Sleep(200);
    const std::vector<int> now = Snapshot();
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] == last[i]) continue;
      std::printf("%s/%s: %d -> %d\n", Settings()[i].pszElement, Settings()[i].pszAttribute,
                  last[i], now[i]);
      std::fflush(stdout);
    }
    last = now;
  }
  CVpConfig::WriteStreamOrLogDelThread();
  return kExitOk;
}

int Set(const std::string& dir, const std::string& element, const std::string& attribute,
        const std::string& value) {
  const std::string path = dir + "/Config_vp.xml";
  TILO_Guard guard(&CVpConfig::configFileMutex);
  Base::platform::CXmlDocument doc;
  if (!doc.Load(path)) {
    std::fprintf(stderr, "basetool config: %s is missing or not well-formed XML\n", path.c_str());
    return kExitFailure;
  }
  if (!doc.FindElem("config") || !doc.IntoElem()) {
    std::fprintf(stderr, "basetool config: %s has no <config> root\n", path.c_str());
    return kExitFailure;
  }
  if (!doc.FindElem(element.c_str())) {
    std::fprintf(stderr, "basetool config: no element <%s> under <config>\n", element.c_str());
    return kExitBadInput;
  }
  const std::string old = doc.GetAttrib(attribute.c_str());
  if (!doc.SetAttrib(attribute.c_str(), value) || !doc.Save(path)) {
    std::fprintf(stderr, "basetool config: %s could not be saved\n", path.c_str());
    return kExitFailure;
  }
  std::printf("%s/%s: \"%s\" -> \"%s\" in %s\n", element.c_str(), attribute.c_str(), old.c_str(),
              value.c_str(), path.c_str());
  return kExitOk;
}

int ConfigMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  if (args.size() < 2) return UsageError("config", "missing subcommand or DIR");
  const std::string& dir = args[1];
  if (!IsDirectory(dir)) {
    std::fprintf(stderr, "basetool config: '%s' is not a directory\n", dir.c_str());
    return kExitBadInput;
  }
  if (args[0] == "show" && args.size() == 2) return Show(dir);
  if (args[0] == "watch" && (args.size() == 2 || args.size() == 4)) {
    long iSeconds = 0;
    if (args.size() == 4) {
      char* pEnd = nullptr;
      iSeconds = std::strtol(args[3].c_str(), &pEnd, 10);
      if (args[2] != "--seconds" || *pEnd != '\0' || iSeconds <= 0) {
        return UsageError("config", "--seconds takes a positive number");
      }
    }
    return Watch(dir, iSeconds);
  }
  if (args[0] == "set" && args.size() == 5) return Set(dir, args[2], args[3], args[4]);
  return UsageError("config", "unknown subcommand or wrong arguments");
}

}  // namespace

}  // namespace basetool

BASETOOL_COMMAND(Config, "config", "show, watch or change the settings file of a directory",
                 &basetool::ConfigMain);

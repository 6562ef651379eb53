// basetool config show|watch|set DIR: the settings of DIR/Config_vp.xml.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/VpConfig.h"
#include "Config/XmlDocument.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/InputFile.h"

namespace basetool {

namespace {

// Works on one settings file through a single table that ties element and attribute names to the
// static CVpConfig integers. Show and Watch go through ReadSettings, which parses the file itself
// first, so that a missing or malformed file becomes an exit code, and then has the library read
// it into those integers. Watch compares snapshots of the integers while the monitor thread
// updates them. Set goes another way: it edits the parsed document and saves it, leaving the
// integers alone. Labels and snapshots are vectors parallel to Settings(), so its order must stay
// the same throughout a run.
const char kUsage[] =
    "usage: basetool config show DIR\n"
    "       basetool config watch DIR [--seconds N]\n"
    "       basetool config set DIR ELEMENT ATTRIBUTE VALUE\n"
    "\n"
    "show:  reads DIR/Config_vp.xml (writing the default file when it is missing) and prints\n"
    "       every setting with the element and attribute it comes from (as the file spells\n"
    "       it). Exit code 1 when the file cannot be read or written, or is not well-formed.\n"
    "watch: runs the settings monitor on DIR and prints each change it sees (until killed, or\n"
    "       for N seconds).\n"
    "set:   changes one attribute in place; the rest of the file stays byte for byte. The\n"
    "       attribute must be one the element has or one the library reads there;\n"
    "       SendDelaydata's period is cycletime or cycle_time, whichever the file holds.\n";

// SendDelaydata's period has two spellings: the default file writes "cycletime", the library
// also reads "cycle_time" (and prefers it when both are there).
const char kSendDelayCycle[] = "cycletime";
const char kSendDelayCycleOther[] = "cycle_time";

// One row of the table. The fields are static members, so pField is a plain address and no
// CVpConfig object is needed to read a setting.
struct CSetting {
  const char* pszElement;
  const char* pszAttribute;
  int* pField;
};

// Built once, on the first call. A row added here is printed by show, compared by watch and
// accepted by set even when the file does not hold the attribute yet, so list only what the
// library reads.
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
      {"SendDelaydata", kSendDelayCycle, &CVpConfig::m_sendDelaydata_cycleTime},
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

// Each field is loaded atomically, but the snapshot as a whole is not: when the monitor is halfway
// through an update, some changes show in this snapshot and the rest in the next one.
std::vector<int> Snapshot() {
  std::vector<int> values;
  for (const CSetting& s : Settings()) values.push_back(Load(s.pField));
  return values;
}

// name in dir, joined with the system's own separator as the library joins its paths: some
// Windows file calls (ReplaceFile under Wine among them) find a file's folder by its last "\"
// only, and a relative "rel1/Config_vp.xml" then named no folder.
std::string InDir(const std::string& dir, const std::string& name) {
  return dir + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

std::string FilePath(const std::string& dir) { return InDir(dir, "Config_vp.xml"); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "basetool config: %s\n", message.c_str());
  return kExitFailure;
}

// Why nothing can be created in dir: the reason of a probe file that could not be made.
std::string WhyNotWritable(const std::string& dir) {
  // The tick count keeps the name apart from files already there, and the "x" mode makes fopen
  // refuse an existing file instead of emptying it.
  const std::string probe = dir + "/.basetool-probe-" + std::to_string(TILO_GetTimeTick64());
  // Cleared so that an older error is not reported as the reason; if fopen fails without setting
  // errno, EACCES stands in.
  errno = 0;
  FILE* pFile = std::fopen(probe.c_str(), "wbx");
  if (pFile == nullptr) return ReasonOf(errno != 0 ? errno : EACCES);
  std::fclose(pFile);
  std::remove(probe.c_str());
  // The probe could be created, so the directory itself is writable and the cause lies elsewhere.
  return "the library could not write it";
}

// Loads DIR/Config_vp.xml into doc, writing the default file first when it is missing, as
// the library's reader does. 0, or the exit code after saying what went wrong.
int LoadFile(const std::string& dir, bool bWriteDefault, Base::platform::CXmlDocument& doc) {
  const std::string path = FilePath(dir);
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as missing here.
  // Set passes false, so for it a missing file ends in the "cannot read" message below.
  if (bWriteDefault && !std::filesystem::exists(path, ec)) {
    CVpConfig::ReadConfigFile(dir);
    if (!std::filesystem::exists(path, ec)) {
      return Fail(path +
                  " is missing and the default file could not be written: " + WhyNotWritable(dir));
    }
  }
  CInputFile file;
  std::string bytes;
  if (!file.Open(path) || !file.ReadAll(bytes)) {
    return Fail("cannot read " + path + ": " + file.Reason());
  }
  if (!doc.LoadFromBytes(bytes)) return Fail(path + " is not well-formed XML");
  // On success doc is left inside <config>, and the callers rely on that: their FindElem calls
  // look among its children.
  if (!doc.FindElem("config") || !doc.IntoElem()) return Fail(path + " has no <config> root");
  return kExitOk;
}

// The spelling of SendDelaydata's period that the file holds (and the library reads).
const char* SendDelayCycleName(Base::platform::CXmlDocument& doc) {
  // Starts again from the first child, so the answer does not depend on where an earlier search
  // left the document.
  doc.ResetChildPos();
  // The second spelling wins when both are there: with cycletime="3" and cycle_time="5" the result
  // is cycle_time. Without the element, or with neither attribute, it is cycletime, the default
  // file's spelling.
  const bool bOther = doc.FindElem("SendDelaydata") && doc.HasAttrib(kSendDelayCycleOther);
  return bOther ? kSendDelayCycleOther : kSendDelayCycle;
}

// The attribute names as the file spells them, in the order of Settings().
std::vector<std::string> Labels(Base::platform::CXmlDocument& doc) {
  std::vector<std::string> labels;
  for (const CSetting& s : Settings()) {
    // The row is recognised by its field and not by its attribute name, because qualityAnalys has
    // a cycle_time of its own that must keep its label.
    labels.push_back(s.pField == &CVpConfig::m_sendDelaydata_cycleTime ? SendDelayCycleName(doc)
                                                                       : s.pszAttribute);
  }
  return labels;
}

// Loads the file and reads it into the settings; 0 or the exit code.
int ReadSettings(const std::string& dir, std::vector<std::string>& labels) {
  Base::platform::CXmlDocument doc;
  // This parse supplies the exit code and the labels; the values come from the library's own read
  // further down. The labels are filled only when the parse succeeded.
  const int iResult = LoadFile(dir, true, doc);
  if (iResult != kExitOk) return iResult;
  labels = Labels(doc);
  CVpConfig::ReadConfigFile(dir);
  return kExitOk;
}

int Show(const std::string& dir) {
  std::vector<std::string> labels;
  const int iResult = ReadSettings(dir, labels);
  if (iResult != kExitOk) return iResult;
  std::printf("%-24s %-24s %s\n", "element", "attribute", "value");
  for (size_t i = 0; i < Settings().size(); ++i) {
    std::printf("%-24s %-24s %d\n", Settings()[i].pszElement, labels[i].c_str(),
                Load(Settings()[i].pField));
  }
  std::printf("capture folder: %s\n", InDir(CVpConfig::m_cWriteStreamOrLogPath, "record").c_str());
  return kExitOk;
}

int Watch(const std::string& dir, long iSeconds) {
  std::vector<std::string> labels;
  const int iResult = ReadSettings(dir, labels);
  if (iResult != kExitOk) return iResult;
  // Taken before the monitor starts, so that whatever its first pass changes is still printed as a
  // difference.
  std::vector<int> last = Snapshot();
  CVpConfig::WriteStreamOrLogCreateThread(dir);
  std::printf("watching %s\n", FilePath(dir).c_str());
  // Standard output is buffered when it goes to a pipe or file; without the flush a reader would
  // not see the line until much later.
  std::fflush(stdout);
  const int64_t iStart = TILO_GetTimeTick64();
  // Zero means no limit, and then only killing the process ends the loop. With --seconds 3 the
  // loop stops at the first check made 3000 ms or more after the start, which can be one 200 ms
  // sleep late.
  while (iSeconds <= 0 || TILO_GetTimeTick64() - iStart < iSeconds * 1000) {
    TILO_Sleep(200);
    // Only the state at each pass counts: a setting that goes from 1 to 0 and back to 1 between
    // two passes prints nothing.
    const std::vector<int> now = Snapshot();
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] == last[i]) continue;
      std::printf("%s/%s: %d -> %d\n", Settings()[i].pszElement, labels[i].c_str(), last[i],
                  now[i]);
      std::fflush(stdout);
    }
    last = now;
  }
  CVpConfig::WriteStreamOrLogDelThread();
  return kExitOk;
}

// The attribute that `set` changes: a period spelling the file does not hold becomes the one it
// does; otherwise the name as given. Empty when the element neither has the attribute nor is
// read there by the library.
std::string AttributeToSet(Base::platform::CXmlDocument& doc, const std::string& element,
                           const std::string& attribute) {
  // Either spelling is accepted and turned into the one in use. Given cycletime for a file that
  // holds cycle_time, this returns cycle_time; adding cycletime beside it would have no effect,
  // since the library prefers the other.
  if (element == "SendDelaydata" &&
      (attribute == kSendDelayCycle || attribute == kSendDelayCycleOther)) {
    const std::string name = SendDelayCycleName(doc);
    // The helper moved the document's position. Set reads and writes the attribute on the current
    // element, so the position has to be on SendDelaydata again.
    doc.ResetChildPos();
    doc.FindElem(element.c_str());
    return name;
  }
  // An attribute already in the file may be changed even when Settings() has no row for it.
  if (doc.HasAttrib(attribute.c_str())) return attribute;
  // Here the file lacks the attribute, and a matching row allows it to be added: PortRange and
  // UdpMinPort pass, while a misspelt UdpMinPrt gives the empty result.
  for (const CSetting& s : Settings()) {
    if (element == s.pszElement && attribute == s.pszAttribute) return attribute;
  }
  return std::string();
}

// Whether the library reads element/attribute into one of its settings (all whole numbers).
bool IsNumericSetting(const std::string& element, const std::string& attribute) {
  for (const CSetting& s : Settings()) {
    if (element == s.pszElement && attribute == s.pszAttribute) return true;
  }
  return element == "SendDelaydata" &&
         (attribute == kSendDelayCycle || attribute == kSendDelayCycleOther);
}

// A whole number as the library's reader takes it: an optional sign and decimal digits.
bool IsWholeNumber(const std::string& value) {
  const size_t iDigits = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
  return value.size() > iDigits && value.size() <= iDigits + 9 &&
         value.find_first_not_of("0123456789", iDigits) == std::string::npos;
}

int Set(const std::string& dir, const std::string& element, const std::string& attributeIn,
        const std::string& value) {
  // A text the library would read as 0 (or not at all) must not look like a changed setting.
  if (IsNumericSetting(element, attributeIn) && !IsWholeNumber(value)) {
    std::fprintf(stderr,
                 "basetool config: <%s> %s takes a whole number (at most 9 digits), not '%s'\n",
                 element.c_str(), attributeIn.c_str(), value.c_str());
    return kExitBadInput;
  }
  const std::string path = FilePath(dir);
  TILO_Guard guard(&CVpConfig::configFileMutex);
  Base::platform::CXmlDocument doc;
  const int iResult = LoadFile(dir, false, doc);
  if (iResult != kExitOk) return iResult;
  if (!doc.FindElem(element.c_str())) {
    std::fprintf(stderr, "basetool config: no element <%s> under <config>\n", element.c_str());
    return kExitBadInput;
  }
  const std::string attribute = AttributeToSet(doc, element, attributeIn);
  if (attribute.empty()) {
    std::fprintf(stderr, "basetool config: <%s> has no attribute '%s' that the library reads\n",
                 element.c_str(), attributeIn.c_str());
    return kExitBadInput;
  }
  const std::string old = doc.GetAttrib(attribute.c_str());
  if (!doc.SetAttrib(attribute.c_str(), value) || !doc.Save(path)) {
    return Fail(path + " could not be saved: " + WhyNotWritable(dir));
  }
  std::printf("%s/%s: \"%s\" -> \"%s\" in %s\n", element.c_str(), attribute.c_str(), old.c_str(),
              value.c_str(), path.c_str());
  return kExitOk;
}

// Help is looked for first, so it works with any other arguments. The directory is checked before
// the subcommand's name, so a bad directory is reported even when the name is wrong too; both give
// 2.
int ConfigMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  if (args.size() < 2) return UsageError("config", "missing subcommand or DIR");
  const std::string& dir = args[1];
  std::error_code ec;
  // For a path that exists but is no directory ec stays clear, which is why the text is supplied
  // here.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "basetool config: cannot open '%s': %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "Not a directory");
    return kExitBadInput;
  }
  if (args[0] == "show" && args.size() == 2) return Show(dir);
  // Three arguments, such as --seconds without its number, match no branch and end in the usage
  // error at the bottom.
  if (args[0] == "watch" && (args.size() == 2 || args.size() == 4)) {
    long iSeconds = 0;
    if (args.size() == 4) {
      char* pEnd = nullptr;
      iSeconds = std::strtol(args[3].c_str(), &pEnd, 10);
      // The end pointer catches trailing text: "10s" stops at the s and is refused. An empty
      // argument or one without digits converts to 0 and is refused as well.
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

// The registration runs while the program's static objects are initialised, so the command is in
// the table without any other file naming ConfigMain.
BASETOOL_COMMAND(Config, "config", "show, watch or change the settings file of a directory",
                 &basetool::ConfigMain);

// ReadConfigFile of the default settings file, as the monitor does every second, against
// loading the same file with pugixml and reading the same attributes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "Base/VpConfig.h"
#include "bench/support/Compare.h"

namespace {

// A settings directory holding the default file (written by the library itself).
class CSettingsDir {
 public:
  // Calling ReadConfigFile on an empty directory makes the library write its default file, which
  // an edit then alters in place. The edit text replaces the whole cycle_time attribute, name and
  // value, so it must be a complete attribute itself.
  explicit CSettingsDir(const std::string& strEdit = std::string()) {
    std::random_device rd;
    // Two random numbers in the name keep apart the two directories that BM_ReadConfigFileChanging
    // holds at once.
    m_path = std::filesystem::temp_directory_path() /
             ("vpconfig-bench-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    CVpConfig::ReadConfigFile(Dir());
    if (strEdit.empty()) return;
    std::ifstream in(File(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string strText = text.str();
    // This must match the spacing and the value of the written default exactly: if it is absent,
    // find returns npos and replace throws std::out_of_range. Only the first match is edited.
    const std::string strFrom = "cycle_time = \"3\"";
    strText.replace(strText.find(strFrom), strFrom.size(), strEdit);
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // the constructor returns.
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << strText;
  }
  ~CSettingsDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string Dir() const { return m_path.string(); }
  std::string File() const { return (m_path / "Config_vp.xml").string(); }

 private:
  std::filesystem::path m_path;
};

// Each figure is the median of five short runs, so that a moment's load on the shared machine
// moves no comparison; the peer runs between the two readings it is compared with.
void Medians(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)->MinTime(0.1)->ReportAggregatesOnly(true);
}
// Spells the run name that Google Benchmark builds from the settings in Medians, for example
// "BM_ReadConfigFile/min_time:0.100/repeats:5". Change both together, or the comparisons name runs
// that do not exist.
#define BASE_MEDIAN_RUNS(name) #name "/min_time:0.100/repeats:5"

void BM_ReadConfigFile(benchmark::State& state) {
  CSettingsDir dir;
  for (auto _ : state) {
    CVpConfig::ReadConfigFile(dir.Dir());
    benchmark::DoNotOptimize(CVpConfig::m_iIsWriteWholeStream);
  }
}
BENCHMARK(BM_ReadConfigFile)->Apply(Medians);

// Two files that differ in one value, read in turn: every reading parses anew.
void BM_ReadConfigFileChanging(benchmark::State& state) {
  CSettingsDir first;
  CSettingsDir second("cycle_time = \"4\"");
  bool bFirst = true;
  for (auto _ : state) {
    // Switching directories on each pass means that no reading sees the same file as the one
    // before it.
    CVpConfig::ReadConfigFile(bFirst ? first.Dir() : second.Dir());
    bFirst = !bFirst;
    benchmark::DoNotOptimize(CVpConfig::m_qualityAnalys_cycleTime);
  }
}

struct CPeerRow {
  const char* pszElement;
  // Rows with fewer than four names leave the remaining pointers null, and the reading loop skips
  // those.
  const char* pszAttributes[4];
};
const CPeerRow kRows[] = {
    {"decodeERC", {"ERCLever", "DisplayErrorRate"}},
    {"DemuxModel", {"DemuxModel"}},
    {"DrawCallbak", {"DrawCallbak"}},
    {"DisplayCardMode", {"IsOpenConfig", "DisplayCardMode"}},
    {"BufferSize", {"playctrl_buffer_size", "network_perfor_value"}},
    {"Streamcontrol", {"StreamControl"}},
    {"DistributionOptimize", {"IsDistributionOptimize"}},
    {"WriteWholeStreamOrLog",
     {"write_whole_stream", "write_whole_log", "max_filesize", "effectivetime"}},
    {"gb35114", {"IsOpen"}},
    {"qualityAnalys", {"IsOpenConfig", "cycle_time", "MediaConfig"}},
    {"nld", {"IsOpen"}},
    {"SendDelaydata", {"IsOpenConfig", "cycle_time"}},
    {"ConvertToMP4Format", {"ConvertMP4"}},
    {"Adapt", {"RealAdapt", "PlayBackAdapt"}},
    {"SetDisplayEngine", {"DisplayEngine"}},
    {"SetInstanceType", {"InstanceType", "Value"}},
    {"PortRange", {"UdpMinPort", "UdpMaxPort", "TcpMinPort", "TcpMaxPort"}},
    {"ReStartDp", {"ReStartDpIsOpen"}},
    {"TarnDecode", {"SetTarnDecode"}},
    {"Test", {"ReStartDpErrType"}},
    {"StrategyEnable", {"SetStrategyEnable"}},
    {"TimeCorrection", {"SetTimeCorrection"}},
    {"FrameDrag", {"SetFrameDrag"}},
};

void BM_PugixmlRead(benchmark::State& state) {
  CSettingsDir dir;
  const std::string strFile = dir.File();
  for (auto _ : state) {
    pugi::xml_document doc;
    // The file is loaded and parsed again in each pass, with nothing kept from the last one.
    doc.load_file(strFile.c_str());
    const pugi::xml_node config = doc.child("config");
    int iSum = 0;
    for (const CPeerRow& row : kRows) {
      const pugi::xml_node node = config.child(row.pszElement);
      if (!node) continue;
      for (const char* pszAttribute : row.pszAttributes) {
        // A missing attribute gives an empty string in pugixml, which atoi turns into 0. The sum
        // only gives the values a use, so that the compiler cannot drop the reads.
        if (pszAttribute != nullptr) iSum += std::atoi(node.attribute(pszAttribute).value());
      }
    }
    benchmark::DoNotOptimize(iSum);
  }
}
// Benchmarks run in the order they are registered, so this line has to stay between the other two.
BENCHMARK(BM_PugixmlRead)->Apply(Medians);
BENCHMARK(BM_ReadConfigFileChanging)->Apply(Medians);

BASE_BENCH_COMPARE(ReadDefault, "ReadConfigFile of the default file",
                   BASE_MEDIAN_RUNS(BM_ReadConfigFile), "pugixml", BASE_MEDIAN_RUNS(BM_PugixmlRead),
                   benchsupport::Metric::kTimePerIteration, "", "");
BASE_BENCH_COMPARE(ReadChanging, "ReadConfigFile, file changed since the last reading",
                   BASE_MEDIAN_RUNS(BM_ReadConfigFileChanging), "pugixml",
                   BASE_MEDIAN_RUNS(BM_PugixmlRead), benchsupport::Metric::kTimePerIteration, "",
                   "");

}  // namespace

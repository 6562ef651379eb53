#include "bench/support/Compare.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace benchsupport {

namespace {

std::vector<CComparison>& Registry() {
  static std::vector<CComparison> comparisons;
  return comparisons;
}

struct CResult {
  bool bUnavailable = false;  // skipped: the CPU lacks what it measures
  double dRealTimeNs = 0;     // per iteration
  std::map<std::string, double> counters;
};

// Prints the usual console table and keeps every run's figures for the comparison lines.
class CCollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the comparison lines are read by scripts and people alike.
  CCollectingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Aggregate) {
        const std::string suffix = "_median";
        if (name.size() > suffix.size()) name.resize(name.size() - suffix.size());
      }
      CResult& r = results[name];
      r.bUnavailable = run.error_occurred && run.error_message == kNotAvailableOnThisCpu;
      r.dRealTimeNs =
          run.GetAdjustedRealTime() * (run.time_unit == benchmark::kNanosecond    ? 1.0
                                       : run.time_unit == benchmark::kMicrosecond ? 1e3
                                       : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                  : 1e9);
      for (const auto& kv : run.counters) r.counters[kv.first] = kv.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, CResult> results;
};

bool Value(const CResult& r, const CComparison& c, double* pValue) {
  switch (c.metric) {
    case Metric::kBytesPerSecond: {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) return false;
      *pValue = it->second / 1e9;
      return true;
    }
    case Metric::kItemsPerSecond: {
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) return false;
      *pValue = it->second / 1e6;
      return true;
    }
    case Metric::kTimePerIteration:
      *pValue = r.dRealTimeNs / 1e3;
      return true;
    case Metric::kCounterLower:
    case Metric::kCounterHigher: {
      auto it = r.counters.find(c.counter);
      if (it == r.counters.end()) return false;
      *pValue = it->second;
      return true;
    }
  }
  return false;
}

const char* Unit(const CComparison& c) {
  switch (c.metric) {
    case Metric::kBytesPerSecond:
      return "GB/s";
    case Metric::kItemsPerSecond:
      return "M/s";
    case Metric::kTimePerIteration:
      return "us";
    default:
      return c.unit.c_str();
  }
}

bool HigherIsBetter(Metric m) {
  return m == Metric::kBytesPerSecond || m == Metric::kItemsPerSecond ||
         m == Metric::kCounterHigher;
}

}  // namespace

int RegisterComparison(const CComparison& comparison) {
  Registry().push_back(comparison);
  return 1;
}

}  // namespace benchsupport

int main(int argc, char** argv) {
  using namespace benchsupport;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  int iMissing = 0;
  for (const CComparison& c : Registry()) {
    auto ours = reporter.results.find(c.ours);
    auto peer = reporter.results.find(c.peer);
    double x = 0, y = 0;
    if ((ours != reporter.results.end() && ours->second.bUnavailable) ||
        (peer != reporter.results.end() && peer->second.bUnavailable)) {
      std::printf("%s: not available on this CPU (%s vs %s)\n", c.name.c_str(), c.ours.c_str(),
                  c.peer.c_str());
      continue;
    }
    if (ours == reporter.results.end() || peer == reporter.results.end() ||
        !Value(ours->second, c, &x) || !Value(peer->second, c, &y) || x <= 0 || y <= 0) {
      std::printf("%s: not measured (%s vs %s)\n", c.name.c_str(), c.ours.c_str(), c.peer.c_str());
      ++iMissing;
      continue;
    }
    const double r = HigherIsBetter(c.metric) ? x / y : y / x;
    std::printf("%s: ours %.3g %s, %s %.3g %s, ratio %.2f\n", c.name.c_str(), x, Unit(c),
                c.peerLabel.c_str(), y, Unit(c), r);
  }
  return iMissing == 0 ? 0 : 1;
}

// Side-by-side comparisons of benchmarks measured in one run. After all benchmarks ran, each
// comparison prints one line:
//   NAME: ours X UNIT, PEER Y UNIT, ratio R
// where R above 1 means ours is better (X/Y for a throughput, Y/X for a latency).
#pragma once

#include <string>

namespace benchsupport {

enum class Metric {
  kBytesPerSecond,    // state.SetBytesProcessed(); printed in GB/s
  kItemsPerSecond,    // state.SetItemsProcessed(); printed in M/s
  kTimePerIteration,  // real time of one iteration; printed in us, lower is better
  kCounterLower,      // a user counter (name in counter), lower is better, printed as is
  kCounterHigher,     // a user counter, higher is better
};

struct CComparison {
  std::string name;       // the line's NAME
  std::string ours;       // full benchmark name of ours, e.g. "BM_Encode/65536"
  std::string peerLabel;  // e.g. "OpenSSL"
  std::string peer;       // full benchmark name of the peer
  Metric metric = Metric::kBytesPerSecond;
  std::string counter;  // for the counter metrics
  std::string unit;     // for the counter metrics
};

int RegisterComparison(const CComparison& comparison);

// The error a benchmark skips with when the CPU lacks what it measures (an instruction set):
// its comparisons then print "NAME: not available on this CPU", which is no failure.
inline constexpr const char* kNotAvailableOnThisCpu = "not available on this CPU";

}  // namespace benchsupport

#define BASE_BENCH_COMPARE(Ident, ...)                \
  [[maybe_unused]] static const int Ident##Compared = \
      ::benchsupport::RegisterComparison(::benchsupport::CComparison{__VA_ARGS__})

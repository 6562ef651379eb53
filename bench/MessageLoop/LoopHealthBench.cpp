// What loop health costs per task: one thread posts a batch and runs it, untimed (nothing
// asked), with every task timed (BASE_SLOW_TASK_MS) and with every task traced (BASE_TRACE_FILE).
// The comparisons print the timed and traced rates against the untimed one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/MessageLoop.h"
#include "bench/support/Compare.h"

namespace {

constexpr int kBatch = 150;  // below the backlog rule's 200, so every task runs

class CNopTask : public Base::CTask {
 public:
  bool Run() override { return true; }
};

std::string TracePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "base-loop-health-bench.json").string();
  return path;
}

// Registered before the first trace starts, so it runs after the library has written the trace
// at exit (exit handlers run last registered first).
void RemoveTrace() { std::remove(TracePath().c_str()); }

void RunBatches(benchmark::State& state) {
  Base::CMessageLoopMainThread loop;
  for (auto _ : state) {
    loop.Start();
    for (int i = 0; i < kBatch; ++i) loop.PostTask(new CNopTask);
    loop.Quit();
    loop.Run();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_LoopHealthUntimed(benchmark::State& state) {
  unsetenv("BASE_SLOW_TASK_MS");
  unsetenv("BASE_TRACE_FILE");
  RunBatches(state);
}

void BM_LoopHealthTimed(benchmark::State& state) {
  setenv("BASE_SLOW_TASK_MS", "60000", 1);
  RunBatches(state);
  unsetenv("BASE_SLOW_TASK_MS");
}

void BM_LoopHealthTraced(benchmark::State& state) {
  static const int iCleanup = std::atexit(RemoveTrace);
  (void)iCleanup;
  setenv("BASE_TRACE_FILE", TracePath().c_str(), 1);
  RunBatches(state);
  unsetenv("BASE_TRACE_FILE");
}

BENCHMARK(BM_LoopHealthUntimed)->MinTime(0.5);
BENCHMARK(BM_LoopHealthTimed)->MinTime(0.5);
BENCHMARK(BM_LoopHealthTraced)->MinTime(0.5);

}  // namespace

BASE_BENCH_COMPARE(LoopHealthTimed, "loop health, every task timed",
                   "BM_LoopHealthTimed/min_time:0.500", "untimed",
                   "BM_LoopHealthUntimed/min_time:0.500", benchsupport::Metric::kItemsPerSecond, "",
                   "");
BASE_BENCH_COMPARE(LoopHealthTraced, "loop health, every task traced",
                   "BM_LoopHealthTraced/min_time:0.500", "untimed",
                   "BM_LoopHealthUntimed/min_time:0.500", benchsupport::Metric::kItemsPerSecond, "",
                   "");

// Our worker loop against boost::asio's io_context (one consumer thread each): throughput with
// one and four producers posting in bursts, and the wake-up latency of an idle loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "Base/MessageLoop.h"
#include "bench/support/Compare.h"

namespace {

constexpr int64_t kTasksPerProducer = 1000000;
// All producers together never have more than this many tasks outstanding, so no batch is long
// enough for the loop's backlog rule to discard a task.
constexpr int kMaxOutstanding = 200;
constexpr int kLatencySamples = 10000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct alignas(64) CProducerState {
  std::atomic<int64_t> iDone{0};
  std::atomic<int64_t> iDiscarded{0};
};

class CCountTask : public Base::CTask {
 public:
  explicit CCountTask(CProducerState* pState) : m_pState(pState) {}
  ~CCountTask() override {
    if (!m_bRan) m_pState->iDiscarded.fetch_add(1, std::memory_order_relaxed);
    m_pState->iDone.fetch_add(1, std::memory_order_release);
  }
  bool Run() override {
    m_bRan = true;
    return true;
  }

 private:
  CProducerState* m_pState;
  bool m_bRan = false;
};

// Posts kTasksPerProducer tasks in bursts and waits after each burst until it is done.
template <typename Post>
void ProduceInBursts(const Post& post, CProducerState* pState, int iBurst) {
  int64_t iPosted = 0;
  while (iPosted < kTasksPerProducer) {
    const int64_t iCount = std::min<int64_t>(iBurst, kTasksPerProducer - iPosted);
    for (int64_t i = 0; i < iCount; ++i) post(pState);
    iPosted += iCount;
    while (pState->iDone.load(std::memory_order_acquire) < iPosted) std::this_thread::yield();
  }
}

// One timed round: iProducers threads post through `post`; returns the tasks discarded.
template <typename Post>
int64_t RunProducers(int iProducers, const Post& post) {
  std::vector<CProducerState> states(static_cast<size_t>(iProducers));
  std::vector<std::thread> producers;
  const int iBurst = kMaxOutstanding / iProducers;
  for (int p = 0; p < iProducers; ++p) {
    producers.emplace_back(
        [&, p] { ProduceInBursts(post, &states[static_cast<size_t>(p)], iBurst); });
  }
  for (std::thread& producer : producers) producer.join();
  int64_t iDiscarded = 0;
  for (const CProducerState& state : states) iDiscarded += state.iDiscarded.load();
  return iDiscarded;
}

void BM_LoopThroughput(benchmark::State& state) {
  const int iProducers = static_cast<int>(state.range(0));
  Base::CMessageLoopWorkThread loop;
  loop.Start();
  const auto post = [&loop](CProducerState* pState) { loop.PostTask(new CCountTask(pState)); };
  for (auto _ : state) {
    if (RunProducers(iProducers, post) != 0) state.SkipWithError("tasks were discarded");
  }
  loop.Quit();
  state.SetItemsProcessed(state.iterations() * iProducers * kTasksPerProducer);
}

void BM_AsioThroughput(benchmark::State& state) {
  const int iProducers = static_cast<int>(state.range(0));
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread consumer([&io] { io.run(); });
  const auto post = [&io](CProducerState* pState) {
    boost::asio::post(io, [pState] { pState->iDone.fetch_add(1, std::memory_order_release); });
  };
  for (auto _ : state) RunProducers(iProducers, post);
  work.reset();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * iProducers * kTasksPerProducer);
}

// Posts kLatencySamples single tasks to an idle consumer and reports the median and 99th
// percentile of the time from the post to the task running, in microseconds.
template <typename Post>
void MeasureWakeLatency(benchmark::State& state, const Post& post) {
  std::vector<double> samples;
  samples.reserve(kLatencySamples);
  for (auto _ : state) {
    samples.clear();
    for (int i = 0; i < kLatencySamples; ++i) {
      // Long enough for the consumer to be asleep again.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::atomic<int64_t> iRanAt{0};
      const int64_t iPostedAt = NowNs();
      post(&iRanAt);
      int64_t iRan = 0;
      while ((iRan = iRanAt.load(std::memory_order_acquire)) == 0) {
      }
      samples.push_back(static_cast<double>(iRan - iPostedAt) / 1000.0);
    }
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

class CStampTask : public Base::CTask {
 public:
  explicit CStampTask(std::atomic<int64_t>* pRanAt) : m_pRanAt(pRanAt) {}
  bool Run() override {
    m_pRanAt->store(NowNs(), std::memory_order_release);
    return true;
  }

 private:
  std::atomic<int64_t>* m_pRanAt;
};

void BM_LoopWakeLatency(benchmark::State& state) {
  Base::CMessageLoopWorkThread loop;
  loop.Start();
  MeasureWakeLatency(
      state, [&loop](std::atomic<int64_t>* pRanAt) { loop.PostTask(new CStampTask(pRanAt)); });
  loop.Quit();
}

void BM_AsioWakeLatency(benchmark::State& state) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread consumer([&io] { io.run(); });
  MeasureWakeLatency(state, [&io](std::atomic<int64_t>* pRanAt) {
    boost::asio::post(io, [pRanAt] { pRanAt->store(NowNs(), std::memory_order_release); });
  });
  work.reset();
  consumer.join();
}

}  // namespace

BENCHMARK(BM_LoopThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWakeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioWakeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BASE_BENCH_COMPARE(LoopThroughput1, "message loop throughput, 1 producer",
                   "BM_LoopThroughput/1/iterations:5/real_time", "asio",
                   "BM_AsioThroughput/1/iterations:5/real_time",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LoopThroughput4, "message loop throughput, 4 producers",
                   "BM_LoopThroughput/4/iterations:5/real_time", "asio",
                   "BM_AsioThroughput/4/iterations:5/real_time",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LoopWakeMedian, "message loop wake-up latency, median",
                   "BM_LoopWakeLatency/iterations:1/real_time", "asio",
                   "BM_AsioWakeLatency/iterations:1/real_time", benchsupport::Metric::kCounterLower,
                   "median_us", "us");
BASE_BENCH_COMPARE(LoopWakeP99, "message loop wake-up latency, p99",
                   "BM_LoopWakeLatency/iterations:1/real_time", "asio",
                   "BM_AsioWakeLatency/iterations:1/real_time", benchsupport::Metric::kCounterLower,
                   "p99_us", "us");

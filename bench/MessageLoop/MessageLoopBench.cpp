// Our worker loop against boost::asio's io_context (one consumer thread each): throughput with
// one and four producers posting in bursts, four producers posting flat out (counting only the
// tasks that ran: the loop's backlog rule discards the oldest tasks of a batch beyond 200), and
// the wake-up latency of an idle loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "Base/MessageLoop.h"
#include "bench/support/Compare.h"

namespace {

constexpr int64_t kTasksPerProducer = 1000000;
constexpr int64_t kFlatOutTasksPerProducer = 500000;
constexpr int kFlatOutProducers = 4;
// All producers together never have more than this many tasks outstanding, so no batch is long
// enough for the loop's backlog rule to discard a task.
constexpr int kMaxOutstanding = 200;
constexpr int kLatencySamples = 10000;
constexpr int kRounds = 5;
constexpr int kLatencyBlocks = 20;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A producer waiting for its consumer spins instead of yielding: on a loaded machine a yield can
// hand the core away for milliseconds and the figures would measure the scheduler.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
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

class CCallTask : public Base::CTask {
 public:
  explicit CCallTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
  bool Run() override {
    m_fn();
    return true;
  }

 private:
  std::function<void()> m_fn;
};

// Posts kTasksPerProducer tasks in bursts that top the producer's outstanding tasks up to iCap
// once at most half of them are left, so no batch can hold more than the cap.
template <typename Post>
void ProduceInBursts(const Post& post, CProducerState* pState, int iCap) {
  int64_t iPosted = 0;
  while (iPosted < kTasksPerProducer) {
    const int64_t iOutstanding = iPosted - pState->iDone.load(std::memory_order_acquire);
    if (iOutstanding > iCap / 2) {
      Pause();
      continue;
    }
    const int64_t iCount = std::min<int64_t>(iCap - iOutstanding, kTasksPerProducer - iPosted);
    for (int64_t i = 0; i < iCount; ++i) post(pState);
    iPosted += iCount;
  }
  while (pState->iDone.load(std::memory_order_acquire) < iPosted) Pause();
}

// Posts kFlatOutTasksPerProducer tasks without waiting for the consumer, then waits until every
// one of them has been run or discarded.
template <typename Post>
void ProduceFlatOut(const Post& post, CProducerState* pState, int) {
  for (int64_t i = 0; i < kFlatOutTasksPerProducer; ++i) post(pState);
  while (pState->iDone.load(std::memory_order_acquire) < kFlatOutTasksPerProducer) Pause();
}

struct CRound {
  double dSeconds = 0;
  int64_t iRan = 0;
  int64_t iDiscarded = 0;
};

struct CRounds {
  std::vector<CRound> ours;
  std::vector<CRound> asio;
};

void WaitFor(const std::atomic<int>& value, int iAtLeast) {
  while (value.load(std::memory_order_acquire) < iAtLeast) std::this_thread::yield();
}

// One round of each consumer on the same threads, one after the other: a consumer thread serves
// our loop and then asio's io_context (or the other way round), and the same producer threads
// post to each in turn. Where the scheduler happens to put the threads (near each other or not,
// which changes the cost of every hand-off several times over) thus weighs on both alike.
template <typename Produce>
void PairedRound(int iProducers, int64_t iTasksPerProducer, const Produce& produce, bool bOursFirst,
                 CRounds* pRounds) {
  Base::CMessageLoopMainThread loop;
  boost::asio::io_context io;
  const auto postOurs = [&loop](CProducerState* pState) { loop.PostTask(new CCountTask(pState)); };
  const auto postAsio = [&io](CProducerState* pState) {
    boost::asio::post(io, [pState] { pState->iDone.fetch_add(1, std::memory_order_release); });
  };
  const auto isOurs = [bOursFirst](int iPhase) { return (iPhase == 0) == bOursFirst; };
  std::atomic<int> iConsumerPhase{-1};
  std::atomic<int> iConsumerLeft{0};
  std::atomic<int> iProducerPhase{-1};
  std::atomic<int> iProducersDone{0};
  std::vector<std::vector<CProducerState>> states(2);
  for (auto& phase : states) phase = std::vector<CProducerState>(static_cast<size_t>(iProducers));
  std::thread consumer([&] {
    for (int k = 0; k < 2; ++k) {
      WaitFor(iConsumerPhase, k);
      if (isOurs(k)) {
        loop.Run();
      } else {
        io.run();
      }
      iConsumerLeft.store(k + 1, std::memory_order_release);
    }
  });
  std::vector<std::thread> producers;
  const int iCap = kMaxOutstanding / iProducers;
  for (int p = 0; p < iProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int k = 0; k < 2; ++k) {
        WaitFor(iProducerPhase, k);
        CProducerState* pState = &states[static_cast<size_t>(k)][static_cast<size_t>(p)];
        if (isOurs(k)) {
          produce(postOurs, pState, iCap);
        } else {
          produce(postAsio, pState, iCap);
        }
        iProducersDone.fetch_add(1, std::memory_order_release);
      }
    });
  }
  for (int k = 0; k < 2; ++k) {
    // The guard only for asio's turn: its end stops the io_context for good.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    if (isOurs(k)) {
      loop.Start();
    } else {
      work.emplace(boost::asio::make_work_guard(io));
    }
    iConsumerPhase.store(k, std::memory_order_release);
    // The consumer is serving once a first task has come through.
    std::atomic<int> iServing{0};
    if (isOurs(k)) {
      loop.PostTask(new CCallTask([&iServing] { iServing.store(1); }));
    } else {
      boost::asio::post(io, [&iServing] { iServing.store(1); });
    }
    WaitFor(iServing, 1);
    const auto start = std::chrono::steady_clock::now();
    iProducerPhase.store(k, std::memory_order_release);
    WaitFor(iProducersDone, (k + 1) * iProducers);
    CRound round;
    round.dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const CProducerState& state : states[static_cast<size_t>(k)]) {
      round.iDiscarded += state.iDiscarded.load();
    }
    round.iRan = iProducers * iTasksPerProducer - round.iDiscarded;
    (isOurs(k) ? pRounds->ours : pRounds->asio).push_back(round);
    if (isOurs(k)) loop.Quit();
    work.reset();
    WaitFor(iConsumerLeft, k + 1);
  }
  for (std::thread& producer : producers) producer.join();
  consumer.join();
}

// kRounds rounds of each consumer, in pairs on the same threads; which one goes first alternates.
template <typename Produce>
CRounds PairedRounds(int iProducers, int64_t iTasksPerProducer, const Produce& produce) {
  CRounds rounds;
  for (int r = 0; r < kRounds; ++r) {
    PairedRound(iProducers, iTasksPerProducer, produce, r % 2 == 0, &rounds);
  }
  return rounds;
}

// Measured once per producer count; both benchmarks report from it.
const CRounds& ThroughputRounds(int iProducers) {
  static std::map<int, CRounds> cache;
  auto it = cache.find(iProducers);
  if (it != cache.end()) return it->second;
  const auto inBursts = [](const auto& post, CProducerState* pState, int iCap) {
    ProduceInBursts(post, pState, iCap);
  };
  return cache.emplace(iProducers, PairedRounds(iProducers, kTasksPerProducer, inBursts))
      .first->second;
}

// Four producers posting flat out; measured once.
const CRounds& FlatOutRounds() {
  static const CRounds rounds = [] {
    const auto flatOut = [](const auto& post, CProducerState* pState, int iCap) {
      ProduceFlatOut(post, pState, iCap);
    };
    return PairedRounds(kFlatOutProducers, kFlatOutTasksPerProducer, flatOut);
  }();
  return rounds;
}

// Replays the rounds as iterations; only the tasks that ran count as items.
void ReportRounds(benchmark::State& state, const std::vector<CRound>& rounds) {
  size_t iRound = 0;
  int64_t iRan = 0;
  for (auto _ : state) {
    const CRound& round = rounds[iRound++ % rounds.size()];
    state.SetIterationTime(round.dSeconds);
    iRan += round.iRan;
  }
  state.SetItemsProcessed(iRan);
}

int64_t Discarded(const std::vector<CRound>& rounds) {
  int64_t iDiscarded = 0;
  for (const CRound& round : rounds) iDiscarded += round.iDiscarded;
  return iDiscarded;
}

void BM_LoopThroughput(benchmark::State& state) {
  const CRounds& rounds = ThroughputRounds(static_cast<int>(state.range(0)));
  if (Discarded(rounds.ours) != 0) state.SkipWithError("tasks were discarded");
  ReportRounds(state, rounds.ours);
}

void BM_AsioThroughput(benchmark::State& state) {
  ReportRounds(state, ThroughputRounds(static_cast<int>(state.range(0))).asio);
}

void BM_LoopFlatOut(benchmark::State& state) {
  const CRounds& rounds = FlatOutRounds();
  state.counters["discarded_share"] =
      static_cast<double>(Discarded(rounds.ours)) /
      static_cast<double>(kRounds * kFlatOutProducers * kFlatOutTasksPerProducer);
  ReportRounds(state, rounds.ours);
}

void BM_AsioFlatOut(benchmark::State& state) { ReportRounds(state, FlatOutRounds().asio); }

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

struct CLatency {
  double dMedianUs = 0;
  double dP99Us = 0;
};

CLatency Summarise(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return CLatency{samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// Posts one task to an idle consumer and returns microseconds from the post to the task running.
template <typename Post>
double OneWakeUp(const Post& post) {
  // Long enough for the consumer to be asleep again.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::atomic<int64_t> iRanAt{0};
  const int64_t iPostedAt = NowNs();
  post(&iRanAt);
  int64_t iRan = 0;
  while ((iRan = iRanAt.load(std::memory_order_acquire)) == 0) {
  }
  return static_cast<double>(iRan - iPostedAt) / 1000.0;
}

struct CLatencyPair {
  CLatency ours;
  CLatency asio;
};

// kLatencySamples wake-ups of each consumer, alternating one by one so that both meet the same
// load on the machine. Measured once; both benchmarks report from it.
const CLatencyPair& WakeLatencies() {
  static const CLatencyPair pair = [] {
    std::vector<double> ours;
    std::vector<double> asio;
    // Fresh consumer threads for every block: where the scheduler puts a thread sticks for its
    // life, and one unlucky placement would otherwise colour the whole series.
    for (int iBlock = 0; iBlock < kLatencyBlocks; ++iBlock) {
      Base::CMessageLoopWorkThread loop;
      loop.Start();
      boost::asio::io_context io;
      auto work = boost::asio::make_work_guard(io);
      std::thread consumer([&io] { io.run(); });
      for (int i = 0; i < kLatencySamples / kLatencyBlocks; ++i) {
        ours.push_back(OneWakeUp(
            [&loop](std::atomic<int64_t>* pRanAt) { loop.PostTask(new CStampTask(pRanAt)); }));
        asio.push_back(OneWakeUp([&io](std::atomic<int64_t>* pRanAt) {
          boost::asio::post(io, [pRanAt] { pRanAt->store(NowNs(), std::memory_order_release); });
        }));
      }
      work.reset();
      consumer.join();
      loop.Quit();
    }
    return CLatencyPair{Summarise(ours), Summarise(asio)};
  }();
  return pair;
}

void ReportLatency(benchmark::State& state, const CLatency& latency) {
  state.counters["median_us"] = latency.dMedianUs;
  state.counters["p99_us"] = latency.dP99Us;
}

void BM_LoopWakeLatency(benchmark::State& state) {
  for (auto _ : state) ReportLatency(state, WakeLatencies().ours);
}

void BM_AsioWakeLatency(benchmark::State& state) {
  for (auto _ : state) ReportLatency(state, WakeLatencies().asio);
}

}  // namespace

BENCHMARK(BM_LoopThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopFlatOut)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioFlatOut)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWakeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioWakeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BASE_BENCH_COMPARE(LoopThroughput1, "message loop throughput, 1 producer",
                   "BM_LoopThroughput/1/iterations:5/manual_time", "asio",
                   "BM_AsioThroughput/1/iterations:5/manual_time",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LoopThroughput4, "message loop throughput, 4 producers",
                   "BM_LoopThroughput/4/iterations:5/manual_time", "asio",
                   "BM_AsioThroughput/4/iterations:5/manual_time",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LoopFlatOut4, "message loop flat out, 4 producers, tasks that ran",
                   "BM_LoopFlatOut/iterations:5/manual_time", "asio",
                   "BM_AsioFlatOut/iterations:5/manual_time", benchsupport::Metric::kItemsPerSecond,
                   "", "");
BASE_BENCH_COMPARE(LoopWakeMedian, "message loop wake-up latency, median",
                   "BM_LoopWakeLatency/iterations:1/real_time", "asio",
                   "BM_AsioWakeLatency/iterations:1/real_time", benchsupport::Metric::kCounterLower,
                   "median_us", "us");
BASE_BENCH_COMPARE(LoopWakeP99, "message loop wake-up latency, p99",
                   "BM_LoopWakeLatency/iterations:1/real_time", "asio",
                   "BM_AsioWakeLatency/iterations:1/real_time", benchsupport::Metric::kCounterLower,
                   "p99_us", "us");

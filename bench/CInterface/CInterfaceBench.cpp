// The C interface against the C++ interface it wraps, in one run: worker-loop throughput (one
// producer, bursts the backlog rule keeps whole), the cost of a task on a loop its poster serves
// (no second thread, so the steadiest figure on a loaded machine), message-pipe round trips and
// stream-pipe throughput between two threads of this process. Each comparison's ours is the C path,
// its peer the native C++ path; a ratio near 1 means the C layer costs nothing that shows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Base/MessageLoop.h"
#include "Base/PipeLine.h"
#include "Base/c/Loop.h"
#include "Base/c/Pipe.h"
#include "bench/support/Compare.h"

namespace {

constexpr int64_t kTasks = 1000000;
constexpr int64_t kMaxOutstanding = 150;
constexpr int kRoundTrips = 20000;
constexpr size_t kStreamBytes = size_t{256} << 20;
constexpr size_t kCallBytes = size_t{1} << 20;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void Pause() { __builtin_ia32_pause(); }

// ---- Loop throughput -------------------------------------------------------------------------

struct alignas(64) CDone {
  std::atomic<int64_t> iDone{0};
};

class CCountTask : public Base::CTask {
 public:
  explicit CCountTask(CDone* pDone) : m_pDone(pDone) {}
  ~CCountTask() override { m_pDone->iDone.fetch_add(1, std::memory_order_release); }
  bool Run() override { return true; }

 private:
  CDone* m_pDone;
};

int32_t BASE_CALL RunNothing(void*) { return BASE_TASK_DONE; }
void BASE_CALL CountDone(void* pContext) {
  static_cast<CDone*>(pContext)->iDone.fetch_add(1, std::memory_order_release);
}

template <typename Post>
void Produce(CDone& done, Post post) {
  for (int64_t i = 0; i < kTasks; ++i) {
    while (i - done.iDone.load(std::memory_order_acquire) >= kMaxOutstanding) Pause();
    post();
  }
  while (done.iDone.load(std::memory_order_acquire) < kTasks) Pause();
}

void BM_NativeLoop(benchmark::State& state) {
  for (auto _ : state) {
    Base::CMessageLoopWorkThread loop;
    loop.Start();
    CDone done;
    const auto start = std::chrono::steady_clock::now();
    Produce(done, [&] { loop.PostTask(new CCountTask(&done)); });
    state.SetIterationTime(Seconds(start));
    loop.Stop();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_CLoop(benchmark::State& state) {
  for (auto _ : state) {
    base_loop* pLoop = nullptr;
    base_loop_CreateWorkThread(&pLoop);
    base_loop_Start(pLoop);
    CDone done;
    const base_task task{"bench.count", RunNothing, CountDone, &done};
    const auto start = std::chrono::steady_clock::now();
    Produce(done, [&] { base_loop_PostTask(pLoop, &task); });
    state.SetIterationTime(Seconds(start));
    base_loop_Destroy(pLoop);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

// One thread posts a batch to a loop it then serves itself: the cost of post, run and delete
// alone, without a second thread's scheduling in the figure.
constexpr int64_t kBatch = 150;
constexpr int64_t kBatches = 4000;

int32_t BASE_CALL StopAfterBatch(void* pContext) {
  base_loop_Stop(static_cast<base_loop*>(pContext));
  return BASE_TASK_DONE;
}

class CStopTask : public Base::CTask {
 public:
  explicit CStopTask(Base::CMessageLoopMainThread* pLoop) : m_pLoop(pLoop) {}
  bool Run() override {
    m_pLoop->Stop();
    return true;
  }

 private:
  Base::CMessageLoopMainThread* m_pLoop;
};

void BM_NativeLoopOneThread(benchmark::State& state) {
  Base::CMessageLoopMainThread loop;
  CDone done;
  for (auto _ : state) {
    for (int64_t b = 0; b < kBatches; ++b) {
      loop.Start();
      for (int64_t i = 0; i < kBatch; ++i) loop.PostTask(new CCountTask(&done));
      loop.PostTask(new CStopTask(&loop));
      loop.Run();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch * kBatches);
}

void BM_CLoopOneThread(benchmark::State& state) {
  base_loop* pLoop = nullptr;
  base_loop_CreateMainThread(&pLoop);
  CDone done;
  const base_task task{"bench.count", RunNothing, CountDone, &done};
  const base_task stop{"bench.stop", StopAfterBatch, nullptr, pLoop};
  for (auto _ : state) {
    for (int64_t b = 0; b < kBatches; ++b) {
      base_loop_Start(pLoop);
      for (int64_t i = 0; i < kBatch; ++i) base_loop_PostTask(pLoop, &task);
      base_loop_PostTask(pLoop, &stop);
      base_loop_Run(pLoop);
    }
  }
  base_loop_Destroy(pLoop);
  state.SetItemsProcessed(state.iterations() * kBatch * kBatches);
}

// ---- Pipes: the server side is native in both runs -------------------------------------------

std::string PipeName(const char* pszKind) {
  static std::atomic<int> s_iNext{0};
  return std::string("\\\\.\\pipe\\bench-capi-") + pszKind + "-" + std::to_string(getpid()) + "-" +
         std::to_string(s_iNext.fetch_add(1));
}

class CEcho : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override {
    if (m_pLine != nullptr) m_pLine->TransMessage(message);
  }
  Base::CMessagePipeLine* m_pLine = nullptr;
};

// Echoes every message until the client goes.
class CEchoServer {
 public:
  explicit CEchoServer(const std::string& name)
      : m_line(name, Base::CPipeLine::SERVER_SIDE, &m_echo) {
    m_echo.m_pLine = &m_line;
    m_thread = std::thread([this] {
      if (!m_line.Connect()) return;
      while (m_line.IsConnect() && !m_bStop.load()) m_line.Read();
    });
  }
  ~CEchoServer() {
    m_bStop.store(true);
    m_line.Close();
    m_thread.join();
  }

 private:
  CEcho m_echo;
  Base::CMessagePipeLine m_line;
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

class CCountReplies : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string&) override { ++m_iReplies; }
  int m_iReplies = 0;
};

void BM_NativeMessage(benchmark::State& state) {
  const std::string message(100, 'm');
  for (auto _ : state) {
    const std::string name = PipeName("msg");
    CEchoServer server(name);
    CCountReplies replies;
    Base::CMessagePipeLine client(name, Base::CPipeLine::CLIENT_SIDE, &replies);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      client.TransMessage(message);
      client.Read();
    }
    state.SetIterationTime(Seconds(start));
    if (replies.m_iReplies != kRoundTrips) state.SkipWithError("replies lost");
    client.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BASE_CALL CountReply(void* pContext, const char*, size_t) { ++*static_cast<int*>(pContext); }

void BM_CMessage(benchmark::State& state) {
  const std::string message(100, 'm');
  for (auto _ : state) {
    const std::string name = PipeName("msg");
    CEchoServer server(name);
    int iReplies = 0;
    const base_pipe_listener listener{"bench.replies", CountReply, nullptr, nullptr, &iReplies};
    base_pipe* pClient = nullptr;
    base_pipe_CreateMessage(name.c_str(), BASE_PIPE_CLIENT_SIDE, &listener, &pClient);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      base_pipe_TransMessage(pClient, message.data(), message.size());
      base_pipe_Read(pClient);
    }
    state.SetIterationTime(Seconds(start));
    if (iReplies != kRoundTrips) state.SkipWithError("replies lost");
    base_pipe_Destroy(pClient);
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

// The stream client (the receiver, whose listener is what differs) counts bytes; the server
// sends kStreamBytes in kCallBytes calls.
struct CReceived {
  std::mutex mutex;
  std::condition_variable changed;
  size_t iBytes = 0;
  uint64_t iAcc = 0;
  void Add(const char* pData, size_t iLength) {
    uint64_t iAcc2 = 0;
    for (size_t i = 0; i + 8 <= iLength; i += 8) {
      uint64_t w;
      std::memcpy(&w, pData + i, 8);
      iAcc2 ^= w;
    }
    std::lock_guard<std::mutex> guard(mutex);
    iAcc ^= iAcc2;
    iBytes += iLength;
    if (iBytes >= kStreamBytes) changed.notify_all();
  }
  void WaitAll() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return iBytes >= kStreamBytes; });
  }
};

class CStreamCount : public Base::CStreamPipeLine::CListener {
 public:
  explicit CStreamCount(CReceived* pReceived) : m_pReceived(pReceived) {}
  void OnReceiveStream(int, const char* pData, size_t iLength) override {
    m_pReceived->Add(pData, iLength);
  }

 private:
  CReceived* m_pReceived;
};

void BASE_CALL StreamCount(void* pContext, int32_t, const char* pData, size_t iLength) {
  static_cast<CReceived*>(pContext)->Add(pData, iLength);
}

template <typename MakeClient, typename DropClient>
void StreamRun(benchmark::State& state, MakeClient makeClient, DropClient dropClient) {
  const std::string chunk(kCallBytes, 's');
  for (auto _ : state) {
    const std::string name = PipeName("stream");
    Base::CStreamPipeLine server(name, Base::CPipeLine::SERVER_SIDE, nullptr);
    CReceived received;
    auto client = makeClient(name, &received);
    server.Connect();
    const auto start = std::chrono::steady_clock::now();
    for (size_t iSent = 0; iSent < kStreamBytes; iSent += kCallBytes) {
      server.TransStream(1, chunk.data(), chunk.size());
    }
    received.WaitAll();
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(received.iAcc);
    server.Close();
    dropClient(client);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStreamBytes));
}

void BM_NativeStream(benchmark::State& state) {
  struct CClient {
    std::unique_ptr<CStreamCount> pListener;
    std::unique_ptr<Base::CStreamPipeLine> pLine;
  };
  StreamRun(
      state,
      [](const std::string& name, CReceived* pReceived) {
        CClient client;
        client.pListener = std::make_unique<CStreamCount>(pReceived);
        client.pLine = std::make_unique<Base::CStreamPipeLine>(name, Base::CPipeLine::CLIENT_SIDE,
                                                               client.pListener.get());
        return client;
      },
      [](CClient& client) { client.pLine.reset(); });
}

void BM_CStream(benchmark::State& state) {
  StreamRun(
      state,
      [](const std::string& name, CReceived* pReceived) {
        const base_pipe_listener listener{"bench.stream", nullptr, StreamCount, nullptr, pReceived};
        base_pipe* pClient = nullptr;
        base_pipe_CreateStream(name.c_str(), BASE_PIPE_CLIENT_SIDE, &listener, &pClient);
        return pClient;
      },
      [](base_pipe* pClient) { base_pipe_Destroy(pClient); });
}

}  // namespace

BENCHMARK(BM_NativeLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoopOneThread)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLoopOneThread)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMessage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMessage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeStream)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CStream)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BASE_BENCH_COMPARE(CLoopThroughput, "C interface loop throughput, 1 producer",
                   "BM_CLoop/iterations:5/manual_time", "C++ interface",
                   "BM_NativeLoop/iterations:5/manual_time", benchsupport::Metric::kItemsPerSecond,
                   "", "");
BASE_BENCH_COMPARE(CLoopOneThread,
                   "C interface loop post, run and delete, one thread (median of 5)",
                   "BM_CLoopOneThread/repeats:5", "C++ interface",
                   "BM_NativeLoopOneThread/repeats:5", benchsupport::Metric::kItemsPerSecond, "",
                   "");
BASE_BENCH_COMPARE(CMessageRoundTrip, "C interface message pipe round trips, 100 bytes",
                   "BM_CMessage/iterations:3/manual_time", "C++ interface",
                   "BM_NativeMessage/iterations:3/manual_time",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(CStreamThroughput, "C interface stream pipe throughput, 1 MiB calls",
                   "BM_CStream/iterations:3/manual_time", "C++ interface",
                   "BM_NativeStream/iterations:3/manual_time",
                   benchsupport::Metric::kBytesPerSecond, "", "");

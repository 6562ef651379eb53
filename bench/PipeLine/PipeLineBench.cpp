// Pipe lines between two processes against the bare local sockets beneath them: stream throughput
// (1 GiB in TransStream calls of 1 MiB, the receiver touching every byte) and message round trips
// (100 bytes and 8 KiB). The peer process is this binary started again with BASE_BENCH_PIPE_PEER.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Base/PipeLine.h"
#include "bench/PipeLine/StreamReceiver.h"
#include "bench/support/Compare.h"
#include "tests/support/ChildProcess.h"
#include "platform/PipeChannel.h"
#include "platform/tilo.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;
using Base::platform::CPipeChannel;
using Base::platform::PipeChannelType;
using Base::platform::PipeIoStatus;
using benchpipe::CTouchingListener;
using benchpipe::Touch;

constexpr size_t kStreamBytes = size_t{1} << 30;
constexpr size_t kCallBytes = size_t{1} << 20;
constexpr size_t kBlock = 102400;
constexpr size_t kPayload = kBlock - 8;
// What ours puts on the wire for 1 GiB in 1 MiB calls: every call is 11 blocks.
constexpr size_t kCallBlocks = (kCallBytes + kPayload - 1) / kPayload;
constexpr size_t kStreamWireBytes = (kStreamBytes / kCallBytes) * (kCallBytes + 8 * kCallBlocks);
const char* const kPipeName = "\\\\.\\pipe\\bench";

void NullSink(int, const char*, const char*, void*) {}

// ---- The peer process ------------------------------------------------------------------------

class CEchoListener : public CMessagePipeLine::CListener {
 public:
  explicit CEchoListener(CMessagePipeLine** ppChannel) : m_ppChannel(ppChannel) {}
  void OnReceiveMessage(const std::string& message) override {
    m_bGot = true;
    (*m_ppChannel)->TransMessage(message);
  }
  CMessagePipeLine** m_ppChannel;
  bool m_bGot = false;
};

int RunStreamPeer() {
  CStreamPipeLine server(kPipeName, CPipeLine::SERVER_SIDE, nullptr);
  if (!server.Connect()) return 2;
  std::vector<char> data(kCallBytes, 'd');
  for (size_t n = 0; n < kStreamBytes; n += kCallBytes)
    if (!server.TransStream(1, data.data(), data.size())) return 3;
  return 0;
}

int RunRawStreamPeer() {
  CPipeChannel server;
  if (!server.Create(kPipeName, PipeChannelType::kStream) || !server.Accept()) return 2;
  // The same writes as ours, from the same 1 MiB source: per call ten blocks of 102400 bytes and
  // one with the rest, so both sides move the same bytes in the same pieces.
  std::vector<char> source(kCallBytes + 8 * kCallBlocks, 'd');
  for (size_t n = 0; n < kStreamBytes; n += kCallBytes) {
    for (size_t nOffset = 0; nOffset < source.size(); nOffset += kBlock) {
      const size_t nPart = std::min(kBlock, source.size() - nOffset);
      if (server.Write(source.data() + nOffset, nPart).eStatus != PipeIoStatus::kOk) return 3;
    }
  }
  return 0;
}

int RunEchoPeer() {
  CMessagePipeLine* pChannel = nullptr;
  CEchoListener listener(&pChannel);
  CMessagePipeLine server(kPipeName, CPipeLine::SERVER_SIDE, &listener);
  pChannel = &server;
  if (!server.Connect()) return 2;
  do {
    listener.m_bGot = false;
    server.Read();
  } while (listener.m_bGot);
  return 0;
}

int RunRawEchoPeer() {
  CPipeChannel server;
  if (!server.Create(kPipeName, PipeChannelType::kMessage) || !server.Accept()) return 2;
  char buffer[8192];
  for (;;) {
    auto result = server.Read(buffer, sizeof(buffer));
    if (result.eStatus != PipeIoStatus::kOk) return 0;
    server.Write(buffer, result.nBytes);
  }
}

int RunPeer(const std::string& mode) {
  if (mode == "stream") return RunStreamPeer();
  if (mode == "rawstream") return RunRawStreamPeer();
  if (mode == "echo") return RunEchoPeer();
  if (mode == "rawecho") return RunRawEchoPeer();
  return 99;
}

[[maybe_unused]] const int g_iPeerChecked = [] {
  const char* pszMode = std::getenv("BASE_BENCH_PIPE_PEER");
  if (pszMode != nullptr) std::exit(RunPeer(pszMode));
  return 0;
}();

// ---- The measuring side ----------------------------------------------------------------------

// A private pipe folder for this run, removed at exit.
class CPipeDir {
 public:
  CPipeDir()
      : m_path(std::filesystem::temp_directory_path() /
               ("base-bench-pipes-" + std::to_string(TILO_GetCurrentProcessId()))) {
    std::filesystem::create_directories(m_path);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    ::setenv("BASE_PIPE_DIR", m_path.c_str(), 1);
  }
  ~CPipeDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string Path() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

std::string PipeDir() {
  static const CPipeDir dir;
  return dir.Path();
}

// Starts the peer and waits until its pipe exists.
bool StartPeer(testsupport::CChildProcess& child, const std::string& mode, int iLogLevel) {
  const std::string dir = PipeDir();
  char szSelf[1040] = {};
  TILO_GetCurExePath(szSelf, sizeof(szSelf));
  if (!child.Start({szSelf},
                   {"BASE_BENCH_PIPE_PEER=" + mode, "BASE_LOG_LEVEL=" + std::to_string(iLogLevel),
                    "BASE_LOG_FILE=/dev/null"}))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(dir + "/bench")) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BM_StreamPipeLine(benchmark::State& state) {
  const int iLevel = static_cast<int>(state.range(0));
  kolog::SetSink(&NullSink, nullptr);
  kolog::SetLevel(iLevel);
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::CChildProcess peer;
    if (!StartPeer(peer, "stream", iLevel)) {
      state.SkipWithError("peer did not start");
      break;
    }
    CTouchingListener listener;
    state.ResumeTiming();
    CStreamPipeLine client(kPipeName, CPipeLine::CLIENT_SIDE, &listener);
    listener.WaitForEnd();  // the peer closes after its last block
    state.PauseTiming();
    client.Close();
    peer.Wait(10000);
    if (listener.m_nBytes != kStreamBytes) state.SkipWithError("bytes lost");
    benchmark::DoNotOptimize(listener.m_iAcc);
    state.ResumeTiming();
  }
  kolog::SetLevel(kolog::kInfo);
  kolog::SetSink(nullptr, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
// Two GiB a run, five runs; their median is compared.
void StreamRuns(benchmark::internal::Benchmark* pBench) {
  pBench->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
      benchmark::kMillisecond);
}
BENCHMARK(BM_StreamPipeLine)->Arg(3)->Arg(1)->Apply(StreamRuns);

void BM_RawStream(benchmark::State& state) {
  std::vector<char> buffer(kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::CChildProcess peer;
    if (!StartPeer(peer, "rawstream", kolog::kInfo)) {
      state.SkipWithError("peer did not start");
      break;
    }
    state.ResumeTiming();
    CPipeChannel client;
    client.Open(kPipeName, PipeChannelType::kStream);
    uint64_t iAcc = 0;
    size_t nBytes = 0;
    for (;;) {
      auto result = client.Read(buffer.data(), buffer.size());
      if (result.eStatus != PipeIoStatus::kOk) break;
      iAcc ^= Touch(buffer.data(), result.nBytes);
      nBytes += result.nBytes;
    }
    state.PauseTiming();
    peer.Wait(10000);
    if (nBytes != kStreamWireBytes) state.SkipWithError("bytes lost");
    benchmark::DoNotOptimize(iAcc);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_RawStream)->Apply(StreamRuns);

class CReplyListener : public CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override { m_nLength = message.size(); }
  size_t m_nLength = 0;
};

void BM_MessageRoundTrip(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'm');
  testsupport::CChildProcess peer;
  if (!StartPeer(peer, "echo", kolog::kInfo)) {
    state.SkipWithError("peer did not start");
    return;
  }
  CReplyListener listener;
  CMessagePipeLine client(kPipeName, CPipeLine::CLIENT_SIDE, &listener);
  for (auto _ : state) {
    client.TransMessage(text);
    client.Read();
  }
  client.Close();
  peer.Wait(10000);
  if (listener.m_nLength != text.size()) state.SkipWithError("wrong answer");
}
// Texts of 100 bytes and the largest, 8191 (8 KiB with the NUL); the median of five runs counts.
void RoundTripRuns(benchmark::internal::Benchmark* pBench) {
  pBench->Arg(100)->Arg(8191)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
      benchmark::kMicrosecond);
}
BENCHMARK(BM_MessageRoundTrip)->Apply(RoundTripRuns);

void BM_RawMessageRoundTrip(benchmark::State& state) {
  const size_t nSize = static_cast<size_t>(state.range(0)) + 1;
  std::vector<char> request(nSize, 'm');
  char answer[8192];
  testsupport::CChildProcess peer;
  if (!StartPeer(peer, "rawecho", kolog::kInfo)) {
    state.SkipWithError("peer did not start");
    return;
  }
  CPipeChannel client;
  client.Open(kPipeName, PipeChannelType::kMessage);
  size_t nLast = 0;
  for (auto _ : state) {
    client.Write(request.data(), request.size());
    nLast = client.Read(answer, sizeof(answer)).nBytes;
  }
  client.Close();
  peer.Wait(10000);
  if (nLast != nSize) state.SkipWithError("wrong answer");
}
BENCHMARK(BM_RawMessageRoundTrip)->Apply(RoundTripRuns);

}  // namespace

BASE_BENCH_COMPARE(StreamThroughput, "stream pipe line throughput, 1 GiB in 1 MiB calls",
                   "BM_StreamPipeLine/3/iterations:2/repeats:5/real_time", "raw SOCK_STREAM",
                   "BM_RawStream/iterations:2/repeats:5/real_time",
                   benchsupport::Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(StreamLogLevel, "stream pipe line throughput, log level 3 vs trace level 1",
                   "BM_StreamPipeLine/3/iterations:2/repeats:5/real_time", "level 1",
                   "BM_StreamPipeLine/1/iterations:2/repeats:5/real_time",
                   benchsupport::Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(MessageRoundTrip100, "message round trip 100 B (median)",
                   "BM_MessageRoundTrip/100/repeats:5/real_time", "raw SOCK_SEQPACKET",
                   "BM_RawMessageRoundTrip/100/repeats:5/real_time",
                   benchsupport::Metric::kTimePerIteration, "", "");
BASE_BENCH_COMPARE(MessageRoundTrip8K, "message round trip 8 KiB (median)",
                   "BM_MessageRoundTrip/8191/repeats:5/real_time", "raw SOCK_SEQPACKET",
                   "BM_RawMessageRoundTrip/8191/repeats:5/real_time",
                   benchsupport::Metric::kTimePerIteration, "", "");

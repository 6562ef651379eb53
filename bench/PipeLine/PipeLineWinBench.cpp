// Windows: the stream and message pipe lines against bare Win32 named pipes opened the way the
// pipe lines open theirs (8192-byte buffers, blocking I/O, one instance), between two processes.
// Stream: 256 MiB in TransStream calls of 1 MiB against a byte pipe that moves the same bytes in
// the same 102400-byte writes, read with 1 MiB reads; message: round trips of 100 bytes and
// 8 KiB against a message-mode pair. A stream figure is the median of nine runs, each side
// started afresh for each; a round-trip figure the median of 41 batches of 100, the two pairs
// connected side by side and their batches taking turns. The comparison lines
// "NAME: ours X UNIT, PEER Y UNIT, ratio R" (R above 1: ours is better) come last. The peer
// process is this program started again with BASE_BENCH_PIPE_PEER set. Under Wine, bench/run pins
// the Wine server and this program (with its peers) to a CPU each, so both pairs meet the same
// placement.
//
// Google Benchmark is not built for Windows, so this program measures with the steady clock.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Log.h"
#include "Base/PipeLine.h"
#include "bench/PipeLine/StreamReceiver.h"
#include "tests/support/ChildProcess.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;
using benchpipe::CTouchingListener;
using benchpipe::Touch;

constexpr size_t kStreamBytes = size_t{256} << 20;
constexpr size_t kCallBytes = size_t{1} << 20;
constexpr size_t kBlock = 102400;
constexpr size_t kPayload = kBlock - 8;
constexpr size_t kCallBlocks = (kCallBytes + kPayload - 1) / kPayload;
// What ours puts on the wire for one 1 MiB call: eleven blocks with their headers.
constexpr size_t kCallWireBytes = kCallBytes + 8 * kCallBlocks;
constexpr size_t kStreamWireBytes = (kStreamBytes / kCallBytes) * kCallWireBytes;
constexpr DWORD kPipeBuffer = 8192;
constexpr int kRuns = 9;
constexpr int kBatches = 41;
constexpr int kBatchTrips = 100;

std::string PipeName() {
  return "\\\\.\\pipe\\base-bench-" + std::to_string(::GetCurrentProcessId());
}

// Counts the lines the library would log at the info level, by their text: a block that one read
// did not bring whole is logged as "FindNext is failed".
std::atomic<long> g_iPartialReads{0};
void CountingSink(int, const char*, const char* pszLine, void*) {
  if (pszLine != nullptr && std::strstr(pszLine, "FindNext is failed") != nullptr)
    g_iPartialReads.fetch_add(1);
}

// ---- Bare named pipes ------------------------------------------------------------------------

class CHandle {
 public:
  explicit CHandle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
  ~CHandle() {
    if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
  }
  HANDLE Get() const { return m_h; }
  bool IsValid() const { return m_h != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_h;
};

HANDLE CreateRawServer(const std::string& name, bool bMessage) {
  const DWORD dwOpen =
      (bMessage ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_FIRST_PIPE_INSTANCE;
  const DWORD dwMode = bMessage ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT : 0;
  return ::CreateNamedPipeA(name.c_str(), dwOpen, dwMode, 1, kPipeBuffer, kPipeBuffer, 5000,
                            nullptr);
}

HANDLE OpenRawClient(const std::string& name, bool bMessage) {
  HANDLE h = ::CreateFileA(name.c_str(), bMessage ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, 0,
                           nullptr, OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
  DWORD dwMode = PIPE_READMODE_MESSAGE;
  if (h != INVALID_HANDLE_VALUE && bMessage)
    ::SetNamedPipeHandleState(h, &dwMode, nullptr, nullptr);
  return h;
}

bool ConnectRaw(HANDLE h) {
  return ::ConnectNamedPipe(h, nullptr) != FALSE || ::GetLastError() == ERROR_PIPE_CONNECTED;
}

bool WriteRaw(HANDLE h, const char* p, size_t n) {
  DWORD dwWritten = 0;
  return ::WriteFile(h, p, static_cast<DWORD>(n), &dwWritten, nullptr) != FALSE && dwWritten == n;
}

// ---- The peer process ------------------------------------------------------------------------

int RunStreamPeer(const std::string& name) {
  CStreamPipeLine server(name, CPipeLine::SERVER_SIDE, nullptr);
  if (!server.Connect()) return 2;
  std::vector<char> data(kCallBytes, 'd');
  for (size_t n = 0; n < kStreamBytes; n += kCallBytes)
    if (!server.TransStream(1, data.data(), data.size())) return 3;
  return 0;
}

int RunRawStreamPeer(const std::string& name) {
  CHandle server(CreateRawServer(name, false));
  if (!server.IsValid() || !ConnectRaw(server.Get())) return 2;
  // Per call ten writes of 102400 bytes and one with the rest, as ours puts them on the wire.
  std::vector<char> source(kCallWireBytes, 'd');
  for (size_t n = 0; n < kStreamBytes; n += kCallBytes) {
    for (size_t nOffset = 0; nOffset < source.size(); nOffset += kBlock) {
      const size_t nPart = std::min(kBlock, source.size() - nOffset);
      if (!WriteRaw(server.Get(), source.data() + nOffset, nPart)) return 3;
    }
  }
  ::FlushFileBuffers(server.Get());
  return 0;
}

class CEchoListener : public CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override {
    m_bGot = true;
    m_pChannel->TransMessage(message);
  }
  CMessagePipeLine* m_pChannel = nullptr;
  bool m_bGot = false;
};

int RunEchoPeer(const std::string& name) {
  CEchoListener listener;
  CMessagePipeLine server(name, CPipeLine::SERVER_SIDE, &listener);
  listener.m_pChannel = &server;
  if (!server.Connect()) return 2;
  do {
    listener.m_bGot = false;
    server.Read();
  } while (listener.m_bGot);
  return 0;
}

int RunRawEchoPeer(const std::string& name) {
  CHandle server(CreateRawServer(name, true));
  if (!server.IsValid() || !ConnectRaw(server.Get())) return 2;
  char buffer[kPipeBuffer];
  for (;;) {
    DWORD dwRead = 0;
    if (!::ReadFile(server.Get(), buffer, sizeof(buffer), &dwRead, nullptr)) return 0;
    if (!WriteRaw(server.Get(), buffer, dwRead)) return 0;
  }
}

int RunPeer(const std::string& mode, const std::string& name) {
  if (mode == "stream") return RunStreamPeer(name);
  if (mode == "rawstream") return RunRawStreamPeer(name);
  if (mode == "echo") return RunEchoPeer(name);
  if (mode == "rawecho") return RunRawEchoPeer(name);
  return 99;
}

// ---- The measuring side ----------------------------------------------------------------------

// Starts the peer and waits until its pipe exists.
bool StartPeer(testsupport::CChildProcess& child, const std::string& mode,
               const std::string& name) {
  char szSelf[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, szSelf, sizeof(szSelf));
  if (!child.Start({szSelf}, {"BASE_BENCH_PIPE_PEER=" + mode, "BASE_BENCH_PIPE_NAME=" + name}))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!::WaitNamedPipeA(name.c_str(), 1)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::Sleep(1);
  }
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Bytes per second of one run, 0 when it failed.
double StreamOurs(const std::string& name) {
  testsupport::CChildProcess peer;
  if (!StartPeer(peer, "stream", name)) return 0;
  CTouchingListener listener;
  const auto start = std::chrono::steady_clock::now();
  CStreamPipeLine client(name, CPipeLine::CLIENT_SIDE, &listener);
  listener.WaitForEnd();  // the peer closes after its last block
  const double dSeconds = Seconds(std::chrono::steady_clock::now() - start);
  client.Close();
  peer.Wait(20000);
  if (listener.m_nBytes != kStreamBytes) {
    std::fprintf(stderr, "stream pipe line: %zu bytes of %zu arrived\n", listener.m_nBytes,
                 kStreamBytes);
    return 0;
  }
  return static_cast<double>(kStreamBytes) / dSeconds;
}

double StreamRaw(const std::string& name) {
  testsupport::CChildProcess peer;
  if (!StartPeer(peer, "rawstream", name)) return 0;
  std::vector<char> buffer(kCallBytes);
  const auto start = std::chrono::steady_clock::now();
  CHandle client(OpenRawClient(name, false));
  uint64_t iAcc = 0;
  size_t nBytes = 0;
  for (;;) {
    DWORD dwRead = 0;
    if (!::ReadFile(client.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead,
                    nullptr))
      break;
    iAcc ^= Touch(buffer.data(), dwRead);
    nBytes += dwRead;
  }
  const double dSeconds = Seconds(std::chrono::steady_clock::now() - start);
  peer.Wait(20000);
  if (nBytes != kStreamWireBytes) {
    std::fprintf(stderr, "raw stream: %zu bytes of %zu arrived (%llx)\n", nBytes, kStreamWireBytes,
                 static_cast<unsigned long long>(iAcc));
    return 0;
  }
  return static_cast<double>(kStreamBytes) / dSeconds;
}

class CReplyListener : public CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override { m_nLength = message.size(); }
  size_t m_nLength = 0;
};

// Both pairs stay connected while batches of round trips alternate between them, so that a change
// of the machine's load hits both alike; the figures are microseconds per round trip, one per
// batch, all 0 when a pair failed.
struct CTrips {
  std::vector<double> ours, raw;
};

double TimeBatch(const std::function<void()>& trip) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatchTrips; ++i) trip();
  return Seconds(std::chrono::steady_clock::now() - start) * 1e6 / kBatchTrips;
}

CTrips RoundTrips(const std::string& name, size_t nText) {
  CTrips trips{std::vector<double>(kBatches, 0.0), std::vector<double>(kBatches, 0.0)};
  const std::string oursName = name + "-ours", rawName = name + "-raw";
  testsupport::CChildProcess oursPeer, rawPeer;
  if (!StartPeer(oursPeer, "echo", oursName) || !StartPeer(rawPeer, "rawecho", rawName))
    return trips;
  const std::string text(nText, 'm');
  std::vector<char> request(text.begin(), text.end());
  request.push_back('\0');
  char answer[kPipeBuffer];
  DWORD dwLast = 0;
  CReplyListener listener;
  std::vector<double> ours, raw;
  {
    CMessagePipeLine client(oursName, CPipeLine::CLIENT_SIDE, &listener);
    CHandle rawClient(OpenRawClient(rawName, true));
    const auto oursTrip = [&] {
      client.TransMessage(text);
      client.Read();
    };
    const auto rawTrip = [&] {
      WriteRaw(rawClient.Get(), request.data(), request.size());
      ::ReadFile(rawClient.Get(), answer, sizeof(answer), &dwLast, nullptr);
    };
    for (int i = 0; i < kBatches; ++i) {
      // Each goes first in every other batch.
      if (i % 2 == 0) ours.push_back(TimeBatch(oursTrip));
      raw.push_back(TimeBatch(rawTrip));
      if (i % 2 == 1) ours.push_back(TimeBatch(oursTrip));
    }
    client.Close();
  }
  oursPeer.Wait(20000);
  rawPeer.Wait(20000);
  if (listener.m_nLength == nText && dwLast == request.size()) {
    trips.ours = ours;
    trips.raw = raw;
  }
  return trips;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct CPair {
  std::vector<double> ours, peer;
};

// Runs ours and the peer in turn, kRuns times each, so that a change of load hits both alike.
CPair Measure(const std::function<double()>& ours, const std::function<double()>& peer) {
  CPair pair;
  for (int i = 0; i < kRuns; ++i) {
    pair.ours.push_back(ours());
    pair.peer.push_back(peer());
  }
  return pair;
}

bool Valid(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double d) { return d > 0; });
}

void PrintRuns(const char* pszName, const std::vector<double>& values, double dScale,
               const char* pszUnit) {
  std::printf("%-44s", pszName);
  for (double d : values) std::printf(" %.3g", d * dScale);
  std::printf("  %s (median %.3f)\n", pszUnit, Median(values) * dScale);
}

}  // namespace

int main() {
  if (const char* pszMode = std::getenv("BASE_BENCH_PIPE_PEER")) {
    const char* pszName = std::getenv("BASE_BENCH_PIPE_NAME");
    kolog::SetLevel(kolog::kInfo);
    kolog::SetSink(&CountingSink, nullptr);
    return RunPeer(pszMode, pszName != nullptr ? pszName : "");
  }
  // The lines the library writes at the info level are formatted as they would be for a log
  // file, and counted.
  kolog::SetLevel(kolog::kInfo);
  kolog::SetSink(&CountingSink, nullptr);
  const std::string name = PipeName();
  std::vector<std::string> lines;
  int iStatus = 0;

  const CPair stream = Measure([&] { return StreamOurs(name); }, [&] { return StreamRaw(name); });
  const long iPartial = g_iPartialReads.exchange(0);
  PrintRuns("stream pipe line, 256 MiB in 1 MiB calls", stream.ours, 1e-9, "GB/s");
  PrintRuns("raw named pipe, 102400-byte writes", stream.peer, 1e-9, "GB/s");
  std::printf("partial block reads of the stream pipe line: %.2f per MiB\n",
              static_cast<double>(iPartial) / kRuns / (kStreamBytes >> 20));
  char szLine[256];
  if (Valid(stream.ours) && Valid(stream.peer)) {
    const double x = Median(stream.ours), y = Median(stream.peer);
    std::snprintf(szLine, sizeof(szLine),
                  "stream pipe line throughput, 256 MiB in 1 MiB calls: ours %.3g GB/s, raw "
                  "named pipe %.3g GB/s, ratio %.2f",
                  x * 1e-9, y * 1e-9, x / y);
  } else {
    std::snprintf(szLine, sizeof(szLine),
                  "stream pipe line throughput, 256 MiB in 1 MiB calls: not measured");
    iStatus = 1;
  }
  lines.push_back(szLine);

  for (size_t nText : {size_t{100}, size_t{8191}}) {
    const CTrips trip = RoundTrips(name, nText);
    const std::string title =
        std::string("message round trip ") + (nText == 100 ? "100 B" : "8 KiB") + " (median)";
    PrintRuns((title + ", ours").c_str(), trip.ours, 1, "us");
    PrintRuns((title + ", raw").c_str(), trip.raw, 1, "us");
    if (Valid(trip.ours) && Valid(trip.raw)) {
      const double x = Median(trip.ours), y = Median(trip.raw);
      std::snprintf(szLine, sizeof(szLine),
                    "%s: ours %.3g us, raw message-mode pipe %.3g us, ratio %.2f", title.c_str(), x,
                    y, y / x);
    } else {
      std::snprintf(szLine, sizeof(szLine), "%s: not measured", title.c_str());
      iStatus = 1;
    }
    lines.push_back(szLine);
  }
  std::printf("\n");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return iStatus;
}

// The demo's pipe step: a second process started with LaunchApp answers over a message pipe line
// and receives a stream over a stream pipe line, which this side also saves into a capture file.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessSpawn.h"
#include "Base/PipeLine.h"
#include "Base/ProcessUtil.h"
#include "platform/tilo.h"
#include "tools/basetool/Demo.h"
#include "tools/basetool/Interrupt.h"
#include "tools/basetool/Progress.h"

namespace basetool {

namespace {

const char* const kMessagePipe = "\\\\.\\pipe\\basetool-demo-messages";
const char* const kStreamPipe = "\\\\.\\pipe\\basetool-demo-stream";
constexpr size_t kChunk = 1 << 20;
constexpr int kConnectTimeoutMs = 15000;

// FNV-1a over the stream, in order.
struct CChecksum {
  uint64_t iHash = 1469598103934665603ULL;
  void Add(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      iHash ^= static_cast<unsigned char>(p[i]);
      iHash *= 1099511628211ULL;
    }
  }
};

class CTextListener : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override { m_strText = message; }
  // The text of the next Read(), empty when the read failed (peer gone).
  std::string Next(Base::CMessagePipeLine& pipe) {
    m_strText.clear();
    pipe.Read();
    return m_strText;
  }

 private:
  std::string m_strText;
};

// Ends the demo when the peer never connects: Connect() has no time-out of its own.
class CConnectWatchdog {
 public:
  CConnectWatchdog() : m_thread([this] { Watch(); }) {}
  ~CConnectWatchdog() {
    m_bDone = true;
    m_thread.join();
  }

 private:
  void Watch() {
    const int64_t iStart = TILO_GetTimeTick64();
    while (!m_bDone) {
      if (TILO_GetTimeTick64() - iStart > kConnectTimeoutMs) {
        std::fprintf(stderr, "basetool demo: the second process did not connect within %d s\n",
                     kConnectTimeoutMs / 1000);
        std::fflush(stdout);
        std::_Exit(kExitFailureCode);
      }
      TILO_Sleep(20);
    }
  }
  static constexpr int kExitFailureCode = 1;
  std::atomic<bool> m_bDone{false};
  std::thread m_thread;
};

std::string SelfPath() {
  char szPath[1040] = {};
  TILO_GetCurExePath(szPath, sizeof(szPath));
  return szPath;
}

std::vector<char> MakeChunk() {
  std::vector<char> chunk(kChunk);
  uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (char& c : chunk) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return chunk;
}

// Sends iMiB chunks, each stamped with its index, saving them into the capture file too.
bool SendStream(Base::CStreamPipeLine& stream, unsigned iMiB, CDemoCapture* pCapture,
                CChecksum* pSum) {
  std::vector<char> chunk = MakeChunk();
  CProgress progress("streaming", static_cast<uint64_t>(iMiB) * kChunk);
  uint64_t iSent = 0;
  for (unsigned i = 0; i < iMiB; ++i) {
    if (Interrupted()) {
      std::printf("  interrupted after %" PRIu64 " bytes\n", iSent);
      return false;
    }
    std::memcpy(chunk.data(), &i, sizeof(i));
    if (!stream.TransStream(2, chunk.data(), chunk.size())) {
      std::printf("  TransStream failed after %" PRIu64 " bytes\n", iSent);
      return false;
    }
    pSum->Add(chunk.data(), chunk.size());
    if (pCapture->bOpen && !pCapture->bSwitchedOff) {
      // checkSize 1: past max_filesize the library turns the whole-stream switch off (in the
      // settings file too); it still writes that block, and refuses the next with -1.
      const int iType = i == 0 ? 1 : 2;
      const int n = pCapture->file.WriteMp4File(iType, chunk.data(), static_cast<int>(kChunk), 1);
      if (n == static_cast<int>(kChunk)) {
        pCapture->iWritten += static_cast<uint64_t>(n);
      } else if (n == -1 &&
                 __atomic_load_n(&CVpConfig::m_iIsWriteWholeStream, __ATOMIC_ACQUIRE) == 0) {
        pCapture->bSwitchedOff = true;
      } else {
        pCapture->bWriteFailed = true;
      }
    }
    iSent += chunk.size();
    progress.Update(iSent);
  }
  std::printf("  streamed %s\n", progress.Finish(iSent).c_str());
  return true;
}

}  // namespace

bool DemoPipes(const std::string& work, unsigned iMiB, CDemoCapture* pCapture) {
  std::printf(
      "\n[3] pipe lines with a second process (tools/basetool/DemoPipes.cpp)\n"
      "  calls: CMessagePipeLine and CStreamPipeLine (SERVER_SIDE), ProcessUtil::LaunchApp,\n"
      "  Connect, Read, TransMessage, TransStream, CVpConfig::WriteMp4File, Close,\n"
      "  ProcessUtil::WaitForSingleProcessExist; the second process: CLIENT_SIDE lines with a\n"
      "  listener (OnReceiveMessage, OnReceiveStream)\n");
  CTextListener listener;
  Base::CMessagePipeLine messages(kMessagePipe, Base::CPipeLine::SERVER_SIDE, &listener);
  Base::CStreamPipeLine stream(kStreamPipe, Base::CPipeLine::SERVER_SIDE, nullptr);
  if (!messages.IsConnect() || !stream.IsConnect()) {
    std::printf("  cannot create the pipes\n");
    return false;
  }
  void* hPeer = nullptr;
  const std::string command =
      Base::platform::QuoteCommandLine({SelfPath(), "demo", "--peer", work});
  if (!Base::ProcessUtil::LaunchApp(command, false, true, &hPeer)) {
    std::printf("  LaunchApp failed for: %s\n", command.c_str());
    return false;
  }
  std::printf("  started the second process (pid %lu) with LaunchApp\n",
              Base::ProcessUtil::GetProcId(hPeer));
  bool bConnected = false;
  {
    CConnectWatchdog watchdog;
    bConnected = messages.Connect() && stream.Connect();
  }
  const std::string hello = bConnected ? listener.Next(messages) : std::string();
  std::printf("  message pipe line: connected, the peer says \"%s\"\n", hello.c_str());

  CChecksum sum;
  bool bOk = hello == "ready" && SendStream(stream, iMiB, pCapture, &sum);
  if (bOk) {
    const uint64_t iBytes = static_cast<uint64_t>(iMiB) * kChunk;
    char szEnd[96];
    std::snprintf(szEnd, sizeof(szEnd), "end %" PRIu64 " %016" PRIx64, iBytes, sum.iHash);
    messages.TransMessage(szEnd);
    const std::string reply = listener.Next(messages);
    std::snprintf(szEnd, sizeof(szEnd), "received %" PRIu64 " %016" PRIx64, iBytes, sum.iHash);
    bOk = reply == szEnd;
    std::printf("  the peer answers \"%s\": %s\n", reply.c_str(),
                bOk ? "every byte arrived in order" : "MISMATCH");
  }
  messages.Close();
  stream.Close();
  const bool bEnded = Base::ProcessUtil::WaitForSingleProcessExist(hPeer, 10000);
  if (!bEnded) Base::ProcessUtil::KillProcess(hPeer, 1, true);
  Base::ProcessUtil::CloseProcessHandle(hPeer);
  std::printf("  second process %s\n", bEnded ? "ended" : "killed after 10 s");
  return bOk && bEnded;
}

namespace {

class CStreamCounter : public Base::CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int, const char* data, size_t length) override {
    if (data == nullptr || length == SIZE_MAX) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sum.Add(data, length);
    m_iBytes += length;
  }
  void OnReceiveEnd() override { m_bEnded = true; }
  bool WaitFor(uint64_t iBytes, int iTimeoutMs, uint64_t* pHash) {
    const int64_t iStart = TILO_GetTimeTick64();
    while (TILO_GetTimeTick64() - iStart < iTimeoutMs) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_iBytes >= iBytes) {
          *pHash = m_sum.iHash;
          return m_iBytes == iBytes;
        }
      }
      if (m_bEnded) return false;
      TILO_Sleep(5);
    }
    return false;
  }

 private:
  std::mutex m_mutex;
  CChecksum m_sum;
  uint64_t m_iBytes = 0;
  std::atomic<bool> m_bEnded{false};
};

}  // namespace

// The pipes' folder and the log level come through the environment (BASE_PIPE_DIR,
// BASE_LOG_LEVEL). The log file is set here, before the library logs anything: should it fail to
// open, the lines are turned off rather than sent to standard error, the demo's console.
int DemoPeerMain(const std::string& work) {
  LogInto(DemoPeerLogPath(work));
  CTextListener listener;
  Base::CMessagePipeLine messages(kMessagePipe, Base::CPipeLine::CLIENT_SIDE, &listener);
  CStreamCounter counter;
  Base::CStreamPipeLine stream(kStreamPipe, Base::CPipeLine::CLIENT_SIDE, &counter);
  if (!messages.IsConnect() || !stream.IsConnect()) return 1;
  if (!messages.TransMessage("ready")) return 1;
  const std::string end = listener.Next(messages);
  unsigned long long iBytes = 0;
  if (std::sscanf(end.c_str(), "end %llu", &iBytes) != 1) return 1;
  uint64_t iHash = 0;
  if (!counter.WaitFor(iBytes, 60000, &iHash)) return 1;
  char szReply[96];
  std::snprintf(szReply, sizeof(szReply), "received %llu %016" PRIx64, iBytes, iHash);
  messages.TransMessage(szReply);
  stream.Close();
  messages.Close();
  return 0;
}

}  // namespace basetool

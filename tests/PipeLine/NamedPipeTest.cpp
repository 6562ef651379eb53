// The pipe lines over Windows named pipes: who may open their pipes, and how their clients wait
// for a pipe whose one instance another client holds. The bare pipes around them are made with
// the system's own calls.
#if defined(_WIN32)

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/PipeLine.h"
#include "tests/PipeLine/PipeTestSupport.h"
#include "tests/support/Platform.h"
#include "tests/support/WinAccess.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Milliseconds since start, readable in a failure message.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A bare server of one instance (overlapped, so taking the next client never blocks the test)
// whose instance a bare first client holds: every other client finds the pipe busy until Free().
class CBusyPipe {
 public:
  CBusyPipe(const std::string& name, bool bMessage)
      : m_hServer(::CreateNamedPipeA(
            name.c_str(),
            (bMessage ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED,
            bMessage ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE, 1, 8192, 8192,
            5000, nullptr)),
        m_hFirst(::CreateFileA(name.c_str(), bMessage ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                               0, nullptr, OPEN_EXISTING, 0, nullptr)) {
    m_overlapped.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~CBusyPipe() {
    if (m_bListening) {
      ::CancelIoEx(m_hServer, &m_overlapped);
      DWORD dwBytes = 0;
      ::GetOverlappedResult(m_hServer, &m_overlapped, &dwBytes, TRUE);
    }
    Gone();
    ::CloseHandle(m_overlapped.hEvent);
  }
  CBusyPipe(const CBusyPipe&) = delete;
  CBusyPipe& operator=(const CBusyPipe&) = delete;

  bool IsBusy() const {
    return m_hServer != INVALID_HANDLE_VALUE && m_hFirst != INVALID_HANDLE_VALUE;
  }

  // Lets the first client go and waits for the next: a client waiting for an instance may come.
  bool Free() {
    CloseFirst();
    if (!::DisconnectNamedPipe(m_hServer)) return false;
    if (::ConnectNamedPipe(m_hServer, &m_overlapped)) return true;
    m_bListening = ::GetLastError() == ERROR_IO_PENDING;
    return m_bListening || ::GetLastError() == ERROR_PIPE_CONNECTED;
  }
  // True when the next client has come within iTimeoutMs.
  bool WaitNextClient(DWORD dwTimeoutMs) {
    if (!m_bListening) return true;
    if (::WaitForSingleObject(m_overlapped.hEvent, dwTimeoutMs) != WAIT_OBJECT_0) return false;
    m_bListening = false;
    DWORD dwBytes = 0;
    return ::GetOverlappedResult(m_hServer, &m_overlapped, &dwBytes, FALSE) != FALSE;
  }
  // The server and its first client go: no pipe of the name is left.
  void Gone() {
    CloseFirst();
    if (m_hServer != INVALID_HANDLE_VALUE) ::CloseHandle(m_hServer);
    m_hServer = INVALID_HANDLE_VALUE;
  }

 private:
  void CloseFirst() {
    if (m_hFirst != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFirst);
    m_hFirst = INVALID_HANDLE_VALUE;
  }

  HANDLE m_hServer;
  HANDLE m_hFirst;
  OVERLAPPED m_overlapped{};
  bool m_bListening = false;
};

class CEndCounter : public CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int, const char*, size_t) override {}
  void OnReceiveEnd() override { ++m_iEnds; }
  std::atomic<int> m_iEnds{0};
};

class CNamedPipeTest : public pipetest::CPipeDirTest {
 protected:
  // A bare client of the pipe: the reader's end, and for a message pipe the writer's as well.
  static HANDLE OpenBare(const std::string& name, DWORD dwAccess) {
    return ::CreateFileA(name.c_str(), dwAccess, 0, nullptr, OPEN_EXISTING,
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  }
};

// Opens the pipe for reading as the anonymous account; the error, or ERROR_SUCCESS when the
// account got in.
DWORD OpenAsAnonymous(const std::string& name) {
  if (!::ImpersonateAnonymousToken(::GetCurrentThread())) return ::GetLastError();
  HANDLE hPipe = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD dwError = hPipe == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  ::RevertToSelf();
  if (hPipe != INVALID_HANDLE_VALUE) ::CloseHandle(hPipe);
  return dwError;
}

// The system's default list lets Everyone and the anonymous account read a pipe; these pipes
// allow their user and the system, all rights, and nobody else. A client of the pipe reads the
// pipe's one descriptor through its own handle.
TEST_F(CNamedPipeTest, OnlyTheUserAndTheSystemMayOpenEitherKindOfPipe) {
  ASSERT_FALSE(testsupport::ProcessUserSid().empty());
  CMessagePipeLine message(PipeName("acl-msg"), CPipeLine::SERVER_SIDE, nullptr);
  CStreamPipeLine stream(PipeName("acl-stream"), CPipeLine::SERVER_SIDE, nullptr);
  struct Case {
    std::string strName;
    DWORD dwAccess;
  };
  const Case kCases[] = {{PipeName("acl-msg"), GENERIC_READ | GENERIC_WRITE},
                         {PipeName("acl-stream"), GENERIC_READ}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.strName);
    // Before any client takes the one instance, which would make the pipe busy for this one. Wine
    // keeps a pipe's list but checks it on no open.
    if (!testsupport::IsWine()) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), OpenAsAnonymous(c.strName));
    }
    HANDLE hClient = OpenBare(c.strName, c.dwAccess);
    ASSERT_NE(INVALID_HANDLE_VALUE, hClient) << ::GetLastError();
    const testsupport::AccessList list = testsupport::ReadAccessList(hClient);
    ::CloseHandle(hClient);
    ASSERT_TRUE(list.bRead);
    ASSERT_TRUE(list.bPresent) << "no access list: everyone may open the pipe";
    EXPECT_EQ(testsupport::OwnerAndSystemOnly(), list.entries);
  }
}

// A busy pipe: each attempt of a message client waits up to a second for the instance, and the
// attempt during which it comes free opens the pipe at once, without the 50 ms pause.
TEST_F(CNamedPipeTest, MessageClientWaitsUpToASecondPerAttemptForTheBusyInstance) {
  const std::string name = PipeName("busy");
  CBusyPipe pipe(name, true);
  ASSERT_TRUE(pipe.IsBusy());
  // The system's own wait on this pipe lasts the whole second.
  const Clock::time_point controlStart = Clock::now();
  EXPECT_FALSE(::WaitNamedPipeA(name.c_str(), 1000));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SEM_TIMEOUT), ::GetLastError());
  EXPECT_GE(MsSince(controlStart), 900);

  pipetest::CLogCollector log(kolog::kInfo);
  const Clock::time_point start = Clock::now();
  std::unique_ptr<CMessagePipeLine> client;
  std::thread opening(
      [&] { client.reset(new CMessagePipeLine(name, CPipeLine::CLIENT_SIDE, nullptr)); });
  const bool bThirdFailed = pipetest::WaitUntil(
      [&] { return log.Count("]CreatePipeLine failed,retry count=2") == 1; }, 15000);
  const long long iUntilThirdMs = MsSince(start);
  // Attempt 2 now waits for the instance: it comes free.
  const bool bFreed = pipe.Free();
  opening.join();
  ASSERT_TRUE(bThirdFailed);
  ASSERT_TRUE(bFreed);
  // Attempts 0 and 1 waited a second each (and paused 50 ms) before attempt 2 failed.
  EXPECT_GE(iUntilThirdMs, 1800);
  ASSERT_TRUE(client->IsConnect());
  EXPECT_TRUE(pipe.WaitNextClient(5000));
  EXPECT_EQ(1u, log.Count("[m_strPipeName=" + name + ", i=3]CreatePipeLine succeed"));
  // Only the two waits that ran out are logged as such.
  EXPECT_EQ(2u, log.Count("[Base::CMessagePipeLineImpl::CreatePipeLine line=447] - "
                          "WaitNamedPipeA timeout.The pipe name is [" +
                          name + "]"));
  EXPECT_TRUE(client->TransMessage("after the wait"));
}

// A stream client waits for the busy instance far beyond a message client's two seconds, opens
// the pipe when it comes free, and gives up at once when the pipe goes instead.
TEST_F(CNamedPipeTest, StreamClientWaitsForTheBusyInstanceUntilItFreesOrGoes) {
  for (const bool bFrees : {true, false}) {
    SCOPED_TRACE(bFrees ? "frees" : "goes");
    const std::string name = PipeName(bFrees ? "sbusy-free" : "sbusy-gone");
    CBusyPipe pipe(name, false);
    ASSERT_TRUE(pipe.IsBusy());
    pipetest::CLogCollector log(kolog::kInfo);
    CEndCounter listener;
    std::unique_ptr<CStreamPipeLine> client;
    std::atomic<bool> bReturned{false};
    std::thread opening([&] {
      client.reset(new CStreamPipeLine(name, CPipeLine::CLIENT_SIDE, &listener));
      bReturned.store(true);
    });
    EXPECT_FALSE(pipetest::WaitUntil([&] { return bReturned.load(); }, 2500));
    const Clock::time_point freed = Clock::now();
    if (bFrees) {
      EXPECT_TRUE(pipe.Free());
    } else {
      pipe.Gone();
    }
    opening.join();
    EXPECT_LE(MsSince(freed), 3000);
    EXPECT_EQ(bFrees, client->IsConnect());
    EXPECT_EQ(bFrees ? 1u : 0u,
              log.Count("CreatePipeLine pipe [" + name + "] succ, the mode is 1."));
    if (bFrees) {
      EXPECT_TRUE(pipe.WaitNextClient(5000));
    }
    client->Close();
    EXPECT_EQ(bFrees ? 1 : 0, listener.m_iEnds.load());
  }
}

}  // namespace

#endif  // _WIN32

// What launching means on POSIX systems: words split as a shell splits them without a shell,
// descriptors not inherited, pidfd handles, and hosts that reap their children themselves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "Base/ProcessUtil.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;
using processtest::ExitCodeOf;

void* const kUntouched = reinterpret_cast<void*>(0x1234);

void ReapEveryChild(int) {
  const int iSavedErrno = errno;
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = iSavedErrno;
}

}  // namespace

TEST(LaunchAppPosixTest, LinesAShellWouldRejectOrThatNameNoProgramStartNothing) {
  for (const char* pszLine :
       {"/no/such/dir/prog", "''", "sh -c 'exit 3", "sh \"-c", "/tmp", "\"\" arg"}) {
    SCOPED_TRACE(pszLine);
    void* h = kUntouched;
    EXPECT_FALSE(LaunchApp(pszLine, true, true, &h));
    EXPECT_EQ(kUntouched, h);
  }
}

TEST(LaunchAppPosixTest, WordsReachTheProgramUnexpandedAndWithoutAShell) {
  // The inner sh checks what it received; our side must not expand $x, * or ~, and must keep
  // quoted blanks and escaped quotes inside their words.
  const std::string line =
      "sh -c 'test \"$1\" = \"a b\" && test \"$2\" = \"\\$x*~\" && test \"$3\" = \"q\\\"t\" && "
      "test $# -eq 3' sh \"a b\" \\$x*~ q\\\"t";
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(line, true, true, &h));
  EXPECT_EQ(0, ExitCodeOf(h));
  CloseProcessHandle(h);
  // A shell operator is an ordinary word: "exit 0; exit 5" would end with 5 in a shell.
  ASSERT_TRUE(LaunchApp("sh -c \"exit \\$0\" 4 ; exit 5", true, true, &h));
  EXPECT_EQ(4, ExitCodeOf(h));
  CloseProcessHandle(h);
}

TEST(LaunchAppPosixTest, ChildInheritsNoDescriptorBeyondTheStandardOnes) {
  testsupport::CTempDir dir;
  std::FILE* pFile = std::fopen(dir.File("open").c_str(), "w");
  ASSERT_NE(nullptr, pFile);
  const int iFd = ::fileno(pFile);
  void* h = nullptr;
  ASSERT_TRUE(
      LaunchApp("sh -c 'test ! -e /proc/$$/fd/" + std::to_string(iFd) + "'", true, true, &h));
  EXPECT_EQ(0, ExitCodeOf(h));
  CloseProcessHandle(h);
  std::fclose(pFile);
}

TEST(LaunchAppPosixTest, HandlesAreDescriptorsApartFromTheInvalidValue) {
  EXPECT_NE(INVALID_HANDLE_VALUE, Base::CProcess::Current().m_handle);
  EXPECT_EQ(0u, GetProcId(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(KillProcess(INVALID_HANDLE_VALUE, 1, false));
  EXPECT_FALSE(WaitForSingleProcessExist(INVALID_HANDLE_VALUE, 0));
  EXPECT_FALSE(IsAliveProcessId(0));
  // A descriptor that is no pidfd is readable at once, yet no process ended.
  testsupport::CTempDir dir;
  std::FILE* pFile = std::fopen(dir.File("f").c_str(), "w");
  ASSERT_NE(nullptr, pFile);
  EXPECT_FALSE(WaitForSingleProcessExist(
      reinterpret_cast<void*>(static_cast<intptr_t>(::fileno(pFile))), 0xFFFFFFFFull));
  std::fclose(pFile);
}

// A host that reaps its children itself ("reap": a SIGCHLD handler waiting for any child;
// "ignore": SIGCHLD ignored, so the kernel reaps them) launches args[1] short programs. Exit
// code: 10 + the launches reported as not started (capped), 2 when a started program's handle
// does not see it end, 3 when an exit code is claimed that cannot be known, 0 when all is well.
BASE_TEST_PEER(ReapingHostLaunches) {
  if (args.at(0) == "reap") {
    struct sigaction action {};
    action.sa_handler = &ReapEveryChild;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
  } else {
    std::signal(SIGCHLD, SIG_IGN);
  }
  const int iLaunches = std::stoi(args.at(1));
  int iNotStarted = 0;
  for (int i = 0; i < iLaunches; ++i) {
    void* h = nullptr;
    if (!LaunchApp("true", i % 2 == 0, true, &h)) {
      ++iNotStarted;
      continue;
    }
    if (!WaitForSingleProcessExist(h, 10000)) return 2;
    int iCode = -1;
    // Once the host has reaped it, the code is gone; if one is given it must be the true one.
    if (Base::platform::GetProcessExitCode(h, &iCode) && iCode != 0) return 3;
    CloseProcessHandle(h);
  }
  return iNotStarted == 0 ? 0 : 10 + std::min(iNotStarted, 100);
}

TEST(LaunchAppPosixTest, HostThatReapsChildrenItselfSeesEveryLaunchStart) {
  for (const char* pszMode : {"reap", "ignore"}) {
    SCOPED_TRACE(pszMode);
    testsupport::CChildProcess host;
    ASSERT_TRUE(testsupport::StartPeer(host, "ReapingHostLaunches", {pszMode, "300"}));
    ASSERT_TRUE(host.Wait(120000));
    EXPECT_EQ(0, host.ExitCode()) << "10 + launches reported as not started";
  }
}

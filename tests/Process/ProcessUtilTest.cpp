#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/ProcessUtil.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessHandle.h"
#include "platform/tilo.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;

void* const kUntouched = reinterpret_cast<void*>(0x1234);

std::string RandomSuffix() {
  std::random_device rd;
  return std::to_string(rd()) + std::to_string(rd());
}

std::string Upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// A copy of a program under a name no other process on the machine has, so that finding and
// killing by name touches only what the test started.
class CUniqueProgram {
 public:
  CUniqueProgram(const std::string& source, const std::string& prefix)
      : m_strName(prefix + RandomSuffix()), m_strPath(m_dir.File(m_strName)) {
    std::filesystem::copy_file(source, m_strPath);
    std::filesystem::permissions(m_strPath, std::filesystem::perms::owner_all);
  }
  const std::string& Name() const { return m_strName; }
  const std::string& Path() const { return m_strPath; }

 private:
  testsupport::CTempDir m_dir;
  std::string m_strName;
  std::string m_strPath;
};

std::string SleepProgram() {
  for (const char* pszPath : {"/usr/bin/sleep", "/bin/sleep"}) {
    if (std::filesystem::exists(pszPath)) return pszPath;
  }
  return "sleep";
}

// Starts `path 30` and returns its handle (owned by the caller).
void* StartSleeper(const std::string& path) {
  void* h = nullptr;
  EXPECT_TRUE(LaunchApp(path + " 30", false, true, &h));
  return h;
}

int ExitCodeOf(void* h) {
  int iCode = -1;
  EXPECT_TRUE(Base::platform::GetProcessExitCode(h, &iCode));
  return iCode;
}

// Handles closed by the destructor, so a failing test leaves no sleeper behind.
struct SHandles {
  std::vector<void*> handles;
  ~SHandles() {
    for (void* h : handles) {
      KillProcess(h, 0, true);
      CloseProcessHandle(h);
    }
  }
};

class CRejectAll : public CProcessFilter {
 public:
  bool Includes(const PROCESSENTRY32W&) const override { return false; }
};

class COnlyPid : public CProcessFilter {
 public:
  explicit COnlyPid(unsigned long pid) : m_iPid(pid) {}
  bool Includes(const PROCESSENTRY32W& entry) const override {
    return entry.th32ProcessID == m_iPid;
  }

 private:
  unsigned long m_iPid;
};

std::vector<unsigned long> PidsNamed(const std::string& name) {
  std::vector<unsigned long> pids;
  CNamedProcessIterator it(name, nullptr);
  while (const PROCESSENTRY32W* p = it.NextProcessEntry()) pids.push_back(p->th32ProcessID);
  return pids;
}

}  // namespace

TEST(LaunchAppTest, WaitedProgramLeavesItsExitCodeWithTheHandle) {
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp("sh -c \"exit 3\"", true, true, &h));
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  EXPECT_EQ(3, ExitCodeOf(h));
  EXPECT_EQ(3, ExitCodeOf(h)) << "reading the code must not consume it";
  CloseProcessHandle(h);
}

TEST(LaunchAppTest, CommandLineNamingNoProgramFailsAndLeavesHandleUnchanged) {
  const char* kLines[] = {
      "",
      "   \t ",
      "no-such-program-"
      "0b9f2 --flag",
      "/no/such/dir/prog",
      "''",
      "\"\" arg",
      "sh -c 'exit 3",
      "sh \"-c",
      "/tmp",  // a directory is no program
  };
  for (const char* pszLine : kLines) {
    SCOPED_TRACE(pszLine);
    void* h = kUntouched;
    EXPECT_FALSE(LaunchApp(pszLine, true, true, &h));
    EXPECT_EQ(kUntouched, h);
    EXPECT_FALSE(LaunchApp(pszLine, false, false, nullptr));
  }
}

TEST(LaunchAppTest, WordsReachTheProgramUnexpandedAndWithoutAShell) {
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

TEST(LaunchAppTest, ChildInheritsNoDescriptorBeyondTheStandardOnes) {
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

TEST(LaunchAppTest, WithoutWaitReturnsWhileTheProgramRuns) {
  SHandles handles;
  void* h = StartSleeper(SleepProgram());
  ASSERT_NE(nullptr, h);
  handles.handles.push_back(h);
  EXPECT_FALSE(WaitForSingleProcessExist(h, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(h, 50));
  int iCode = 0;
  EXPECT_FALSE(Base::platform::GetProcessExitCode(h, &iCode));
  EXPECT_TRUE(IsAliveProcessId(GetProcId(h)));
}

TEST(KillProcessTest, KillByHandleEndsTheProcess) {
  void* h = StartSleeper(SleepProgram());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  EXPECT_NE(0u, pid);
  EXPECT_TRUE(KillProcess(h, 1, true));
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  EXPECT_EQ(128 + 9, ExitCodeOf(h)) << "SIGKILL; the code asked for cannot be given";
  EXPECT_FALSE(IsAliveProcessId(pid));
  EXPECT_FALSE(KillProcess(h, 1, false)) << "an ended process cannot be killed again";
  CloseProcessHandle(h);
  EXPECT_FALSE(KillProcess(nullptr, 1, false));
  EXPECT_FALSE(KillProcess(INVALID_HANDLE_VALUE, 1, false));
}

TEST(KillProcessTest, KillByIdEndsTheProcessAndUnknownIdsFail) {
  void* h = StartSleeper(SleepProgram());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  EXPECT_TRUE(KillProcessById(pid, 2, true));
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  // The handle opened and closed inside the kill did not take the exit code away.
  EXPECT_EQ(128 + 9, ExitCodeOf(h));
  void* hOther = GetProcessHandleById(pid);
  ASSERT_NE(nullptr, hOther) << "an ended child awaiting its reaping still has an id";
  CloseProcessHandle(hOther);
  EXPECT_EQ(128 + 9, ExitCodeOf(h));
  CloseProcessHandle(h);
  EXPECT_FALSE(KillProcessById(pid, 2, false)) << "reaped: the id names no process";
  EXPECT_FALSE(KillProcessById(0, 2, false));
  EXPECT_FALSE(KillProcessById(0x7FFFFFFF, 2, false));
  EXPECT_FALSE(KillProcessById(0xFFFFFFFFul, 2, false));
}

// Two sleepers running a program of a name of their own.
class KillProcessesTest : public testing::Test {
 protected:
  KillProcessesTest() : m_program(SleepProgram(), "BaseKillTarget") {
    m_h1 = StartSleeper(m_program.Path());
    m_h2 = StartSleeper(m_program.Path());
    m_handles.handles = {m_h1, m_h2};
  }
  void SetUp() override {
    ASSERT_NE(nullptr, m_h1);
    ASSERT_NE(nullptr, m_h2);
  }

  CUniqueProgram m_program;
  SHandles m_handles;
  void* m_h1 = nullptr;
  void* m_h2 = nullptr;
};

TEST_F(KillProcessesTest, KillsEveryProcessOfTheNameIgnoringCase) {
  EXPECT_EQ(2u, PidsNamed(Upper(m_program.Name())).size());
  EXPECT_TRUE(KillProcesses(Lower(m_program.Name()), 1, nullptr));
  EXPECT_TRUE(WaitForSingleProcessExist(m_h1, 0));
  EXPECT_TRUE(WaitForSingleProcessExist(m_h2, 0));
  EXPECT_TRUE(KillProcesses(m_program.Name(), 1, nullptr)) << "none left is a success too";
}

TEST_F(KillProcessesTest, FilterDecidesWhichProcessesDie) {
  CRejectAll rejectAll;
  EXPECT_TRUE(KillProcesses(m_program.Name(), 1, &rejectAll));
  EXPECT_FALSE(WaitForSingleProcessExist(m_h1, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(m_h2, 0));

  COnlyPid onlySecond(GetProcId(m_h2));
  EXPECT_TRUE(KillProcesses(Upper(m_program.Name()), 1, &onlySecond));
  EXPECT_FALSE(WaitForSingleProcessExist(m_h1, 0));
  EXPECT_TRUE(WaitForSingleProcessExist(m_h2, 0));
}

TEST(IsExistingProcessTest, FindsOtherProcessesByExactName) {
  CUniqueProgram program(SleepProgram(), "BaseExistTarget");
  EXPECT_FALSE(IsExistingProcess(program.Name()));
  void* h = StartSleeper(program.Path());
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(IsExistingProcess(program.Name()));
  EXPECT_FALSE(IsExistingProcess(Upper(program.Name()))) << "case counts";
  EXPECT_FALSE(IsExistingProcess(program.Name().substr(1)));
  KillProcess(h, 0, true);
  CloseProcessHandle(h);
  EXPECT_FALSE(IsExistingProcess(program.Name()));
}

BASE_TEST_PEER(ExistingProcessCheck) {
  return Base::ProcessUtil::IsExistingProcess(args.at(0)) ? 1 : 0;
}

TEST(IsExistingProcessTest, IgnoresTheCallerButNotAnotherInstance) {
  CUniqueProgram self(testsupport::SelfPath(), "BaseSelfCheck");
  Base::platform::CChildProcess alone;
  ASSERT_TRUE(alone.Start({self.Path(), "--base-test-peer", "ExistingProcessCheck", self.Name()}));
  ASSERT_TRUE(alone.Wait(15000));
  EXPECT_EQ(0, alone.ExitCode()) << "the caller found itself";

  // Another program file of the same name, in another folder, is another instance.
  testsupport::CTempDir otherDir;
  const std::string otherPath = otherDir.File(self.Name());
  std::filesystem::copy_file(SleepProgram(), otherPath);
  std::filesystem::permissions(otherPath, std::filesystem::perms::owner_all);
  SHandles handles;
  handles.handles.push_back(StartSleeper(otherPath));
  Base::platform::CChildProcess withOther;
  ASSERT_TRUE(
      withOther.Start({self.Path(), "--base-test-peer", "ExistingProcessCheck", self.Name()}));
  ASSERT_TRUE(withOther.Wait(15000));
  EXPECT_EQ(1, withOther.ExitCode());
}

TEST(IsAliveProcessIdTest, CallerIsAliveAndUnusedIdsAreNot) {
  EXPECT_TRUE(IsAliveProcessId(TILO_GetCurrentProcessId()));
  EXPECT_FALSE(IsAliveProcessId(0));
  EXPECT_FALSE(IsAliveProcessId(0x7FFFFFFF));
  EXPECT_FALSE(IsAliveProcessId(0xFFFFFFFFul));
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp("sh -c 'exit 0'", true, true, &h));
  const unsigned long pid = GetProcId(h);
  EXPECT_FALSE(IsAliveProcessId(pid)) << "an ended child awaiting its reaping is not alive";
  CloseProcessHandle(h);
  EXPECT_FALSE(IsAliveProcessId(pid));
}

TEST(CProcessTest, PidOfEmptyCurrentAndOpenedHandles) {
  EXPECT_EQ(0u, Base::CProcess().Pid());
  EXPECT_EQ(TILO_GetCurrentProcessId(), Base::CProcess::Current().Pid());
  EXPECT_EQ(TILO_GetCurrentProcessId(), GetProcId(Base::CProcess::Current().m_handle));
  EXPECT_NE(nullptr, Base::CProcess::Current().m_handle);
  EXPECT_NE(INVALID_HANDLE_VALUE, Base::CProcess::Current().m_handle);
  EXPECT_EQ(0u, GetProcId(nullptr));
  EXPECT_EQ(0u, GetProcId(INVALID_HANDLE_VALUE));

  void* h = GetProcessHandleById(TILO_GetCurrentProcessId());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(TILO_GetCurrentProcessId(), Base::CProcess(h).Pid());
  CloseProcessHandle(h);
  EXPECT_EQ(nullptr, GetProcessHandleById(0));
  EXPECT_EQ(nullptr, GetProcessHandleById(0x7FFFFFFF));
  CloseProcessHandle(Base::CProcess::Current().m_handle);  // ignored
  CloseProcessHandle(nullptr);
  EXPECT_EQ(TILO_GetCurrentProcessId(), Base::CProcess::Current().Pid());
}

TEST(CProcessTest, CopiesAndMovesShareTheHandle) {
  void* h = reinterpret_cast<void*>(0x55);
  Base::CProcess a(h);
  Base::CProcess b;
  b = a;
  EXPECT_EQ(h, b.m_handle);
  Base::CProcess c;
  c = std::move(a);
  EXPECT_EQ(h, c.m_handle);
  EXPECT_EQ(h, a.m_handle) << "the moved-from object keeps its handle";
}

TEST(WaitForSingleProcessExistTest, CurrentProcessAndBadHandlesNeverEnd) {
  EXPECT_FALSE(WaitForSingleProcessExist(Base::CProcess::Current().m_handle, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(nullptr, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(INVALID_HANDLE_VALUE, 0));
  // A descriptor that is no pidfd is readable at once, yet no process ended.
  testsupport::CTempDir dir;
  std::FILE* pFile = std::fopen(dir.File("f").c_str(), "w");
  ASSERT_NE(nullptr, pFile);
  EXPECT_FALSE(WaitForSingleProcessExist(
      reinterpret_cast<void*>(static_cast<intptr_t>(::fileno(pFile))), 0xFFFFFFFFull));
  std::fclose(pFile);
}

TEST(WaitForSingleProcessExistTest, TimeOutUsesTheLowThirtyTwoBits) {
  void* h = StartSleeper(SleepProgram());
  ASSERT_NE(nullptr, h);
  SHandles handles;
  handles.handles.push_back(h);
  // 2^32 + 20: a wait of 20 ms, not of 50 days, and not "no limit".
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForSingleProcessExist(h, (1ull << 32) + 20));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(CProcessIteratorTest, ListsTheCallerWithItsExecutableName) {
  CProcessIterator it(nullptr);
  const std::string self = std::filesystem::path(testsupport::SelfPath()).filename().string();
  bool bFound = false;
  size_t iCount = 0;
  unsigned long iLastPid = 0;
  while (const PROCESSENTRY32W* p = it.NextProcessEntry()) {
    ++iCount;
    EXPECT_EQ(568u, p->dwSize);
    EXPECT_GT(p->th32ProcessID, iLastPid);
    iLastPid = p->th32ProcessID;
    if (p->th32ProcessID != TILO_GetCurrentProcessId()) continue;
    bFound = true;
    EXPECT_EQ(std::wstring(self.begin(), self.end()), std::wstring(p->szExeFile));
    EXPECT_GE(p->cntThreads, 1u);
    EXPECT_NE(0u, p->th32ParentProcessID);
  }
  EXPECT_TRUE(bFound);
  EXPECT_GT(iCount, 1u);
  EXPECT_EQ(nullptr, it.NextProcessEntry()) << "the end stays the end";
}

TEST(CNamedProcessIteratorTest, MatchesNameIgnoringCaseAndAppliesFilter) {
  CUniqueProgram program(SleepProgram(), "BaseIterTarget");
  SHandles handles;
  void* h = StartSleeper(program.Path());
  ASSERT_NE(nullptr, h);
  handles.handles.push_back(h);
  EXPECT_EQ(std::vector<unsigned long>{GetProcId(h)}, PidsNamed(Upper(program.Name())));
  EXPECT_TRUE(PidsNamed(program.Name() + "x").empty());
  CRejectAll rejectAll;
  CNamedProcessIterator filtered(program.Name(), &rejectAll);
  EXPECT_EQ(nullptr, filtered.NextProcessEntry());
}

namespace {

bool IsListed(unsigned long pid) {
  CProcessIterator it(nullptr);
  while (const PROCESSENTRY32W* p = it.NextProcessEntry()) {
    if (p->th32ProcessID == pid) return true;
  }
  return false;
}

}  // namespace

TEST(CloseProcessHandleTest, ChildClosedWhileRunningIsReapedOnceItEnds) {
  void* h = StartSleeper(SleepProgram());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  CloseProcessHandle(h);
  EXPECT_TRUE(IsListed(pid));
  ASSERT_TRUE(KillProcessById(pid, 0, true));
  // The next call that closes or launches reaps what ended meanwhile: no zombie is left.
  ASSERT_TRUE(LaunchApp("sh -c 'exit 0'", true, true, nullptr));
  EXPECT_FALSE(IsListed(pid));
}

TEST(LaunchAppTest, ThreadsLaunchAndWaitAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 10; ++i) {
        void* h = nullptr;
        const int iCode = t * 10 + i;
        if (!LaunchApp("sh -c 'exit " + std::to_string(iCode) + "'", true, true, &h)) {
          ++failures[t];
          continue;
        }
        int iGot = -1;
        if (!Base::platform::GetProcessExitCode(h, &iGot) || iGot != iCode) ++failures[t];
        CloseProcessHandle(h);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 0), failures);
}

namespace {

void ReapEveryChild(int) {
  const int iSavedErrno = errno;
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = iSavedErrno;
}

}  // namespace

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

TEST(LaunchAppTest, HostThatReapsChildrenItselfSeesEveryLaunchStart) {
  for (const char* pszMode : {"reap", "ignore"}) {
    SCOPED_TRACE(pszMode);
    Base::platform::CChildProcess host;
    ASSERT_TRUE(testsupport::StartPeer(host, "ReapingHostLaunches", {pszMode, "300"}));
    ASSERT_TRUE(host.Wait(120000));
    EXPECT_EQ(0, host.ExitCode()) << "10 + launches reported as not started";
  }
}

namespace {

// Runs a second thread next to its main one until killed.
BASE_TEST_PEER(TwoThreads) {
  std::thread worker([] { std::this_thread::sleep_for(std::chrono::seconds(60)); });
  worker.join();
  return 0;
}

// The ids of the threads of process pid other than its main one.
std::vector<unsigned long> OtherThreadIds(unsigned long pid) {
  std::vector<unsigned long> ids;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const unsigned long id = std::stoul(entry.path().filename().string());
    if (id != pid) ids.push_back(id);
  }
  return ids;
}

}  // namespace

TEST(IsAliveProcessIdTest, IdOfAThreadIsNoProcess) {
  Base::platform::CChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeer(peer, "TwoThreads"));
  const unsigned long pid = static_cast<unsigned long>(peer.Pid());
  // The worker, and any thread a sanitizer runtime keeps.
  std::vector<unsigned long> threads;
  for (int i = 0; i < 500 && threads.empty(); ++i) {
    threads = OtherThreadIds(pid);
    if (threads.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(threads.empty());
  EXPECT_TRUE(IsAliveProcessId(pid));
  for (unsigned long tid : threads) {
    SCOPED_TRACE(tid);
    EXPECT_FALSE(IsAliveProcessId(tid)) << "a thread of another process";
    EXPECT_FALSE(IsListed(tid));
    EXPECT_EQ(nullptr, GetProcessHandleById(tid));
    EXPECT_FALSE(KillProcessById(tid, 1, false));
  }
  EXPECT_TRUE(IsAliveProcessId(pid)) << "killing by a thread's id must not end its process";
  peer.Kill();
  for (unsigned long tid : threads) EXPECT_FALSE(IsAliveProcessId(tid));
}

// The process functions with this test binary as every child (as a peer: sleeping, exiting with
// a code, writing its arguments), so the same tests run wherever the library runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Base/ProcessUtil.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessSpawn.h"
#include "platform/tilo.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;
using processtest::CUniqueProgram;
using processtest::ExitCodeOf;
using processtest::KilledExitCode;
using processtest::PeerLine;
using processtest::SHandles;
using processtest::StartSleeper;

void* const kUntouched = reinterpret_cast<void*>(0x1234);

std::string Upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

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

bool IsListed(unsigned long pid) {
  CProcessIterator it(nullptr);
  while (const PROCESSENTRY32W* p = it.NextProcessEntry()) {
    if (p->th32ProcessID == pid) return true;
  }
  return false;
}

}  // namespace

TEST(LaunchAppTest, WaitedProgramLeavesItsExitCodeWithTheHandle) {
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(PeerLine("Exit", {"3"}), true, true, &h));
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  EXPECT_EQ(3, ExitCodeOf(h));
  EXPECT_EQ(3, ExitCodeOf(h)) << "reading the code must not consume it";
  CloseProcessHandle(h);
}

TEST(LaunchAppTest, CommandLineNamingNoProgramFailsAndLeavesHandleUnchanged) {
  testsupport::CTempDir dir;
  const std::string kLines[] = {
      "",
      "   \t ",
      "no-such-program-0b9f2 --flag",
      Base::platform::QuoteCommandLine({dir.File("no-such-program"), "arg"}),
      "\"\" arg",
      Base::platform::QuoteCommandLine({dir.Path()}),  // a directory is no program
  };
  for (const std::string& line : kLines) {
    SCOPED_TRACE(line);
    void* h = kUntouched;
    EXPECT_FALSE(LaunchApp(line, true, true, &h));
    EXPECT_EQ(kUntouched, h);
    EXPECT_FALSE(LaunchApp(line, false, false, nullptr));
  }
}

TEST(LaunchAppTest, QuotedWordsReachTheProgramAsTheyWere) {
  testsupport::CTempDir dir;
  const std::vector<std::string> words = {"a b",  "",     "q\"t",     "back\\slash", "trailing\\",
                                          "\\\"", "$x*~", "'single'", "tab\there"};
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(PeerLine("WriteArgs",
                                 [&] {
                                   std::vector<std::string> args = {dir.File("args")};
                                   args.insert(args.end(), words.begin(), words.end());
                                   return args;
                                 }()),
                        true, false, &h));
  EXPECT_EQ(0, ExitCodeOf(h));
  CloseProcessHandle(h);
  std::string expected;
  for (const std::string& word : words) expected += word + "\n";
  EXPECT_EQ(expected, testsupport::ReadFileText(dir.File("args")));
}

TEST(LaunchAppTest, WithoutWaitReturnsWhileTheProgramRuns) {
  SHandles handles;
  void* h = StartSleeper(testsupport::SelfPath());
  ASSERT_NE(nullptr, h);
  handles.handles.push_back(h);
  EXPECT_FALSE(WaitForSingleProcessExist(h, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(h, 50));
  int iCode = 0;
  EXPECT_FALSE(Base::platform::GetProcessExitCode(h, &iCode));
  EXPECT_TRUE(IsAliveProcessId(GetProcId(h)));
}

TEST(KillProcessTest, KillByHandleEndsTheProcess) {
  void* h = StartSleeper(testsupport::SelfPath());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  EXPECT_NE(0u, pid);
  EXPECT_TRUE(KillProcess(h, 21, true));
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  EXPECT_EQ(KilledExitCode(21), ExitCodeOf(h));
  EXPECT_FALSE(IsAliveProcessId(pid));
  EXPECT_FALSE(KillProcess(h, 1, false)) << "an ended process cannot be killed again";
  CloseProcessHandle(h);
  EXPECT_FALSE(KillProcess(nullptr, 1, false));
}

TEST(KillProcessTest, KillByIdEndsTheProcessAndUnknownIdsFail) {
  void* h = StartSleeper(testsupport::SelfPath());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  EXPECT_TRUE(KillProcessById(pid, 22, true));
  EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
  // The handle opened and closed inside the kill did not take the exit code away.
  EXPECT_EQ(KilledExitCode(22), ExitCodeOf(h));
  void* hOther = GetProcessHandleById(pid);
  ASSERT_NE(nullptr, hOther) << "an ended process with an open handle still has an id";
  CloseProcessHandle(hOther);
  EXPECT_EQ(KilledExitCode(22), ExitCodeOf(h));
  CloseProcessHandle(h);
  EXPECT_FALSE(KillProcessById(pid, 2, false)) << "gone: the id names no process";
  EXPECT_FALSE(KillProcessById(0, 2, false));
  EXPECT_FALSE(KillProcessById(0x7FFFFFFF, 2, false));
  EXPECT_FALSE(KillProcessById(0xFFFFFFFFul, 2, false));
}

// Two sleepers running a program of a name of their own.
class KillProcessesTest : public testing::Test {
 protected:
  KillProcessesTest() : m_program("BaseKillTarget") {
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
  EXPECT_TRUE(KillProcesses(Lower(m_program.Name()), 23, nullptr));
  EXPECT_TRUE(WaitForSingleProcessExist(m_h1, 0));
  EXPECT_TRUE(WaitForSingleProcessExist(m_h2, 0));
  EXPECT_EQ(KilledExitCode(23), ExitCodeOf(m_h1));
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
  CUniqueProgram program("BaseExistTarget");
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
  CUniqueProgram self("BaseSelfCheck");
  testsupport::CChildProcess alone;
  ASSERT_TRUE(testsupport::StartPeerAs(alone, self.Path(), "ExistingProcessCheck", {self.Name()}));
  ASSERT_TRUE(alone.Wait(15000));
  EXPECT_EQ(0, alone.ExitCode()) << "the caller found itself";

  // Another program file of the same name, in another folder, is another instance.
  CUniqueProgram other("BaseSelfCheck", self.Name());
  SHandles handles;
  handles.handles.push_back(StartSleeper(other.Path()));
  testsupport::CChildProcess withOther;
  ASSERT_TRUE(
      testsupport::StartPeerAs(withOther, self.Path(), "ExistingProcessCheck", {self.Name()}));
  ASSERT_TRUE(withOther.Wait(15000));
  EXPECT_EQ(1, withOther.ExitCode());
}

TEST(IsAliveProcessIdTest, CallerIsAliveAndUnusedIdsAreNot) {
  EXPECT_TRUE(IsAliveProcessId(TILO_GetCurrentProcessId()));
  EXPECT_FALSE(IsAliveProcessId(0x7FFFFFFF));
  EXPECT_FALSE(IsAliveProcessId(0xFFFFFFFFul));
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(PeerLine("Exit", {"0"}), true, true, &h));
  const unsigned long pid = GetProcId(h);
  EXPECT_FALSE(IsAliveProcessId(pid)) << "an ended process whose handle is open is not alive";
  CloseProcessHandle(h);
  EXPECT_FALSE(IsAliveProcessId(pid));
}

TEST(CProcessTest, PidOfEmptyCurrentAndOpenedHandles) {
  EXPECT_EQ(0u, Base::CProcess().Pid());
  EXPECT_EQ(TILO_GetCurrentProcessId(), Base::CProcess::Current().Pid());
  EXPECT_EQ(TILO_GetCurrentProcessId(), GetProcId(Base::CProcess::Current().m_handle));
  EXPECT_NE(nullptr, Base::CProcess::Current().m_handle);
  EXPECT_EQ(0u, GetProcId(nullptr));

  void* h = GetProcessHandleById(TILO_GetCurrentProcessId());
  ASSERT_NE(nullptr, h);
  EXPECT_NE(Base::CProcess::Current().m_handle, h);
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

TEST(WaitForSingleProcessExistTest, CurrentProcessAndNullNeverEnd) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForSingleProcessExist(Base::CProcess::Current().m_handle, 0));
  EXPECT_FALSE(WaitForSingleProcessExist(Base::CProcess::Current().m_handle, 30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25))
      << "a wait for the caller itself lasts its time-out";
  EXPECT_FALSE(WaitForSingleProcessExist(nullptr, 0));
}

TEST(WaitForSingleProcessExistTest, TimeOutUsesTheLowThirtyTwoBits) {
  void* h = StartSleeper(testsupport::SelfPath());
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
    // The POSIX backend lists by increasing id; a snapshot of Windows keeps its own order.
    if (!testsupport::kWindows) {
      EXPECT_GT(p->th32ProcessID, iLastPid);
    }
    iLastPid = p->th32ProcessID;
    if (p->th32ProcessID != TILO_GetCurrentProcessId()) continue;
    bFound = true;
    EXPECT_EQ(std::wstring(self.begin(), self.end()), std::wstring(p->szExeFile));
    EXPECT_GE(p->cntThreads, 1u);
  }
  EXPECT_TRUE(bFound);
  EXPECT_GT(iCount, 1u);
  EXPECT_EQ(nullptr, it.NextProcessEntry()) << "the end stays the end";
}

TEST(CNamedProcessIteratorTest, MatchesNameIgnoringCaseAndAppliesFilter) {
  CUniqueProgram program("BaseIterTarget");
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

TEST(CloseProcessHandleTest, ProcessClosedWhileRunningLeavesNothingOnceItEnds) {
  void* h = StartSleeper(testsupport::SelfPath());
  ASSERT_NE(nullptr, h);
  const unsigned long pid = GetProcId(h);
  CloseProcessHandle(h);
  EXPECT_TRUE(IsListed(pid));
  ASSERT_TRUE(KillProcessById(pid, 0, true));
  // The next call that closes or launches cleans up after what ended meanwhile.
  ASSERT_TRUE(LaunchApp(PeerLine("Exit", {"0"}), true, true, nullptr));
  EXPECT_FALSE(IsListed(pid));
}

TEST(LaunchAppTest, ThreadsLaunchAndWaitAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 5; ++i) {
        void* h = nullptr;
        const int iCode = t * 10 + i;
        if (!LaunchApp(PeerLine("Exit", {std::to_string(iCode)}), true, true, &h)) {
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

// Runs a second thread next to its main one until killed; the second writes its thread id into
// the file args[0].
BASE_TEST_PEER(TwoThreads) {
  const std::string file = args.at(0);
  std::thread worker([&file] {
    testsupport::WriteFileText(file + ".part", std::to_string(TILO_GetCurrentThreadId()));
    std::error_code error;
    std::filesystem::rename(file + ".part", file, error);
    std::this_thread::sleep_for(std::chrono::seconds(60));
  });
  worker.join();
  return 0;
}

}  // namespace

TEST(IsAliveProcessIdTest, IdOfAThreadIsNoProcess) {
  testsupport::CTempDir dir;
  testsupport::CChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeer(peer, "TwoThreads", {dir.File("tid")}));
  const unsigned long pid = peer.Pid();
  std::string tid;
  for (int i = 0; i < 1000 && tid.empty(); ++i) {
    tid = testsupport::ReadFileText(dir.File("tid"));
    if (tid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(tid.empty());
  const unsigned long iThread = std::stoul(tid);
  ASSERT_NE(pid, iThread);
  EXPECT_TRUE(IsAliveProcessId(pid));
  EXPECT_FALSE(IsAliveProcessId(iThread)) << "a thread of another process";
  EXPECT_FALSE(IsListed(iThread));
  EXPECT_EQ(nullptr, GetProcessHandleById(iThread));
  EXPECT_FALSE(KillProcessById(iThread, 1, false));
  EXPECT_TRUE(IsAliveProcessId(pid)) << "killing by a thread's id must not end its process";
  peer.Kill();
}

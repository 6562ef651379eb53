// On Windows every failure of the process functions leaves the thread's last error as the Win32
// call behind it leaves it. Each case runs that call directly on the same bad input as a
// control, so what is compared is the library, not the system it runs on.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/ProcessUtil.h"
#include "platform/ProcessSpawn.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;
using processtest::PeerLine;

// An id no process has: ids are multiples of 4.
constexpr unsigned long kUnusedId = 0x7FFFFFFF;

// The last error call leaves, from ERROR_SUCCESS before it.
DWORD ErrorAfter(const std::function<void()>& call) {
  ::SetLastError(ERROR_SUCCESS);
  call();
  return ::GetLastError();
}

struct SCase {
  std::string name;
  // The Win32 call made directly; it fails.
  std::function<bool()> control;
  // The library's call; it fails too.
  std::function<bool()> library;
};

void ExpectSameError(const SCase& c) {
  SCOPED_TRACE(c.name);
  bool bControl = true;
  const DWORD dwControl = ErrorAfter([&] { bControl = c.control(); });
  ASSERT_FALSE(bControl) << "the control must fail";
  ASSERT_NE(static_cast<DWORD>(ERROR_SUCCESS), dwControl) << "the control must leave an error";
  bool bLibrary = true;
  const DWORD dwLibrary = ErrorAfter([&] { bLibrary = c.library(); });
  EXPECT_FALSE(bLibrary);
  EXPECT_EQ(dwControl, dwLibrary);
}

bool CreateProcessDirectly(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  std::string line = commandLine;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return false;
  }
  // Not expected: a program that started is not left running.
  ::TerminateProcess(info.hProcess, 1);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return true;
}

}  // namespace

TEST(ProcessLastErrorWindowsTest, FailuresOnBadInputLeaveTheErrorOfTheirWin32Call) {
  const HANDLE hSelf = ::GetCurrentProcess();
  const std::vector<SCase> kCases = {
      {"KillProcess(null)", [] { return ::TerminateProcess(nullptr, 1) != FALSE; },
       [] { return KillProcess(nullptr, 1, false); }},
      {"KillProcess(null), waiting", [] { return ::TerminateProcess(nullptr, 1) != FALSE; },
       [] { return KillProcess(nullptr, 1, true); }},
      {"KillProcessById(0)",
       [] { return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, 0) != nullptr; },
       [] { return KillProcessById(0, 1, false); }},
      {"KillProcessById(unused)",
       [] { return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, kUnusedId) != nullptr; },
       [] { return KillProcessById(kUnusedId, 1, true); }},
      {"GetProcessHandleById(0)",
       [] { return ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0) != nullptr; },
       [] { return GetProcessHandleById(0) != nullptr; }},
      {"GetProcessHandleById(unused)",
       [] { return ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, kUnusedId) != nullptr; },
       [] { return GetProcessHandleById(kUnusedId) != nullptr; }},
      {"GetProcId(null)",
       [hSelf] {
         HANDLE hCopy = nullptr;
         return ::DuplicateHandle(hSelf, nullptr, hSelf, &hCopy, PROCESS_QUERY_INFORMATION, FALSE,
                                  0) != FALSE;
       },
       [] { return GetProcId(nullptr) != 0; }},
      {"WaitForSingleProcessExist(null, 10)",
       [] { return ::WaitForSingleObject(nullptr, 10) == WAIT_OBJECT_0; },
       [] { return WaitForSingleProcessExist(nullptr, 10); }},
      {"CloseProcessHandle(null)", [] { return ::CloseHandle(nullptr) != FALSE; },
       [] {
         CloseProcessHandle(nullptr);
         return false;
       }},
      {"IsExistingProcess(a name nothing runs)",
       [] {
         // The walk ends where Process32NextW finds no further entry.
         HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
         PROCESSENTRY32W entry{};
         entry.dwSize = sizeof(entry);
         for (BOOL bMore = ::Process32FirstW(hSnapshot, &entry); bMore;
              bMore = ::Process32NextW(hSnapshot, &entry)) {
         }
         const DWORD dwError = ::GetLastError();
         ::CloseHandle(hSnapshot);
         ::SetLastError(dwError);
         return false;
       },
       [] { return IsExistingProcess("no-such-program-0b9f2.exe"); }},
  };
  for (const SCase& c : kCases) ExpectSameError(c);
}

TEST(ProcessLastErrorWindowsTest, LaunchThatStartsNothingLeavesCreateProcessError) {
  testsupport::CTempDir dir;
  const std::string kLines[] = {
      "",
      "   \t ",
      "\"\" arg",
      "no-such-program-0b9f2 --flag",
      Base::platform::QuoteCommandLine({dir.File("no-such-program"), "arg"}),
      Base::platform::QuoteCommandLine({dir.Path()}),
  };
  for (const std::string& line : kLines) {
    for (bool bWait : {false, true}) {
      void* h = reinterpret_cast<void*>(0x1234);
      ExpectSameError({"LaunchApp(\"" + line + "\")" + (bWait ? ", waiting" : ""),
                       [&line] { return CreateProcessDirectly(line); },
                       [&line, bWait, &h] { return LaunchApp(line, bWait, true, &h); }});
      EXPECT_EQ(reinterpret_cast<void*>(0x1234), h);
    }
  }
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            ErrorAfter([] { LaunchApp("", false, true, nullptr); }));
}

TEST(ProcessLastErrorWindowsTest, KillOfAnEndedProcessIsRefusedAsWindowsRefusesIt) {
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(PeerLine("Exit", {"4"}), true, true, &h));
  const unsigned long pid = GetProcId(h);
  ASSERT_NE(0u, pid);
  // Windows refuses to terminate a process that has ended (ERROR_ACCESS_DENIED, as Microsoft
  // documents for TerminateProcess); Wine accepts it, so there the control proves nothing.
  bool bControl = true;
  const DWORD dwControl = ErrorAfter([&] { bControl = ::TerminateProcess(h, 9) != FALSE; });
  if (!testsupport::IsWine()) {
    EXPECT_FALSE(bControl);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), dwControl);
  }
  bool bKilled = true;
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
            ErrorAfter([&] { bKilled = KillProcess(h, 9, true); }));
  EXPECT_FALSE(bKilled);
  // By id: the ended process is still opened while its handle is open, and the kill refused.
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
            ErrorAfter([&] { bKilled = KillProcessById(pid, 9, false); }));
  EXPECT_FALSE(bKilled);
  DWORD dwCode = 0;
  EXPECT_TRUE(::GetExitCodeProcess(h, &dwCode));
  EXPECT_EQ(4u, dwCode) << "the exit code stays the program's own";
  CloseProcessHandle(h);
}

// The rights of the process handles the library opens on Windows: a handle handed to the caller
// carries every right, a kill asks only for what ending a process needs, and an id is read
// through any process handle.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>
#include <winternl.h>

#include <string>

#include "Base/ProcessUtil.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/Process/ProcessWindowsSupport.h"

namespace {

using namespace Base::ProcessUtil;
using processtest::PeerLine;

// The rights the system granted a handle; 0 when it cannot be asked.
ACCESS_MASK GrantedAccess(HANDLE h) {
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  const auto pQuery = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  ULONG iLength = 0;
  if (pQuery == nullptr || pQuery(h, ObjectBasicInformation, &info, sizeof(info), &iLength) != 0) {
    return 0;
  }
  return info.GrantedAccess;
}

// A sleeping peer whose process lets everyone, its starter included, do no more than wait for
// it and end it. The starter's own handle (from CreateProcessA) keeps every right.
class CGuardedSleeper : public processtest::CStartedProcess {
 public:
  CGuardedSleeper() {
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &pDescriptor, nullptr)) {
      return;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), pDescriptor, FALSE};
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    std::string line = PeerLine("Sleep");
    Created(::CreateProcessA(nullptr, line.data(), &attributes, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, Info()));
    ::LocalFree(pDescriptor);
  }
};

}  // namespace

TEST(ProcessAccessWindowsTest, HandleByIdCarriesEveryRight) {
  HANDLE h = GetProcessHandleById(::GetCurrentProcessId());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(static_cast<ACCESS_MASK>(0x1FFFFF), GrantedAccess(h));
  // What callers do with such a handle: each needs a right of its own.
  EXPECT_TRUE(::SetPriorityClass(h, ::GetPriorityClass(::GetCurrentProcess())))
      << "SetPriorityClass: error " << ::GetLastError();
  const int iValue = 42;
  int iRead = 0;
  SIZE_T iBytes = 0;
  EXPECT_TRUE(::ReadProcessMemory(h, &iValue, &iRead, sizeof(iRead), &iBytes))
      << "ReadProcessMemory: error " << ::GetLastError();
  EXPECT_EQ(42, iRead);
  HANDLE hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, hEvent);
  HANDLE hCopy = nullptr;
  EXPECT_TRUE(
      ::DuplicateHandle(h, hEvent, ::GetCurrentProcess(), &hCopy, 0, FALSE, DUPLICATE_SAME_ACCESS))
      << "DuplicateHandle: error " << ::GetLastError();
  if (hCopy != nullptr) ::CloseHandle(hCopy);
  ::CloseHandle(hEvent);
  CloseProcessHandle(h);

  // Another process: its priority is set through the handle the library gave.
  processtest::SHandles handles;
  void* hChild = processtest::StartSleeper(testsupport::SelfPath());
  ASSERT_NE(nullptr, hChild);
  handles.handles.push_back(hChild);
  HANDLE hById = GetProcessHandleById(GetProcId(hChild));
  ASSERT_NE(nullptr, hById);
  EXPECT_EQ(static_cast<ACCESS_MASK>(0x1FFFFF), GrantedAccess(hById));
  EXPECT_TRUE(::SetPriorityClass(hById, BELOW_NORMAL_PRIORITY_CLASS))
      << "SetPriorityClass: error " << ::GetLastError();
  EXPECT_EQ(static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS), ::GetPriorityClass(hChild));
  CloseProcessHandle(hById);
}

TEST(ProcessAccessWindowsTest, KillByIdNeedsOnlyTheRightsToEndAndWait) {
  CGuardedSleeper child;
  ASSERT_TRUE(child.Started()) << "error " << ::GetLastError();
  // The system holds the process to its access list: a control of what the library meets.
  HANDLE hControl = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, child.Pid());
  ASSERT_NE(nullptr, hControl) << "error " << ::GetLastError();
  ::CloseHandle(hControl);
  hControl = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                           FALSE, child.Pid());
  if (hControl != nullptr) {
    ::CloseHandle(hControl);
    GTEST_SKIP() << "this account opens any process whatever its access list (debug privilege)";
  }
  ASSERT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());

  EXPECT_TRUE(IsAliveProcessId(child.Pid()));
  ::SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, GetProcessHandleById(child.Pid())) << "every right is more than it grants";
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());

  EXPECT_TRUE(KillProcessById(child.Pid(), 31, true)) << "error " << ::GetLastError();
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.Handle(), 0));
  DWORD dwCode = 0;
  EXPECT_TRUE(::GetExitCodeProcess(child.Handle(), &dwCode));
  EXPECT_EQ(31u, dwCode);
  EXPECT_FALSE(IsAliveProcessId(child.Pid()));
}

TEST(ProcessAccessWindowsTest, IdIsReadThroughAHandleWithoutQueryRights) {
  struct SCase {
    const char* pszRights;
    DWORD dwAccess;
  };
  const SCase kCases[] = {{"SYNCHRONIZE", SYNCHRONIZE},
                          {"PROCESS_TERMINATE", PROCESS_TERMINATE},
                          {"SYNCHRONIZE | PROCESS_TERMINATE", SYNCHRONIZE | PROCESS_TERMINATE}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszRights);
    HANDLE h = ::OpenProcess(c.dwAccess, FALSE, ::GetCurrentProcessId());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0u, ::GetProcessId(h)) << "a control: the handle itself cannot be queried";
    EXPECT_EQ(::GetCurrentProcessId(), GetProcId(h));
    EXPECT_EQ(::GetCurrentProcessId(), Base::CProcess(h).Pid());
    ::CloseHandle(h);
  }
}

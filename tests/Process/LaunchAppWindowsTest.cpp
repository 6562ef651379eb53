// What launching means on Windows: the command line goes to CreateProcessA as it stands, the
// current process's pseudo-handle is the system's, and no handle is inherited.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Base/ProcessUtil.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;
using processtest::ExitCodeOf;
using processtest::PeerLine;
using processtest::SHandles;

}  // namespace

TEST(LaunchAppWindowsTest, CommandLineGoesToTheProgramAsItStands) {
  struct SCase {
    const char* pszLine;
    int iCode;
  };
  // cmd reads the rest of its line itself, quotes included.
  const SCase kCases[] = {{"cmd /c exit 3", 3}, {"cmd /c \"exit 7\"", 7}, {"cmd.exe /c exit", 0}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszLine);
    void* h = nullptr;
    ASSERT_TRUE(LaunchApp(c.pszLine, true, true, &h));
    EXPECT_TRUE(WaitForSingleProcessExist(h, 0));
    EXPECT_EQ(c.iCode, ExitCodeOf(h));
    CloseProcessHandle(h);
  }
}

TEST(LaunchAppWindowsTest, CurrentProcessIsTheSystemsPseudoHandle) {
  EXPECT_EQ(::GetCurrentProcess(), Base::CProcess::Current().m_handle);
  EXPECT_EQ(::GetCurrentProcessId(), GetProcId(INVALID_HANDLE_VALUE));
}

TEST(LaunchAppWindowsTest, ChildInheritsNoHandle) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("held");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Opened for this process alone: while any copy of the handle is open, nobody opens it again.
  HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
  SHandles handles;
  void* h = nullptr;
  ASSERT_TRUE(LaunchApp(PeerLine("Sleep"), false, true, &h));
  handles.handles.push_back(h);
  ::CloseHandle(hFile);
  HANDLE hAgain = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, hAgain) << "the child holds a copy of the handle";
  if (hAgain != INVALID_HANDLE_VALUE) ::CloseHandle(hAgain);
}

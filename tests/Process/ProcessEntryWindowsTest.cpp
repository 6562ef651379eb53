// Process entries on Windows are the system's own: a name the ANSI code page cannot hold
// reaches the iterator's caller and a filter unchanged, and is converted only where it is
// compared with an ANSI name.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "Base/ProcessUtil.h"
#include "Base/StringUtil.h"
#include "tests/Process/ProcessTestSupport.h"
#include "tests/Process/ProcessWindowsSupport.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Base::ProcessUtil;

// "Служба_日本.exe": Cyrillic and Japanese, which no single ANSI code page holds.
const wchar_t kName[] = L"\u0421\u043b\u0443\u0436\u0431\u0430_\u65e5\u672c.exe";

// A sleeping peer run from a copy of this test binary under a name of its own, started with the
// wide call, as the name has no ANSI form.
class CNamedSleeper {
 public:
  explicit CNamedSleeper(const std::wstring& name)
      : m_path(Base::LocalToWide(m_dir.Path()) + L"\\" + name) {
    if (!::CopyFileW(Base::LocalToWide(testsupport::SelfPath()).c_str(), m_path.c_str(), TRUE)) {
      return;
    }
    processtest::PutTestFolderOnPath();
    std::wstring line = L"\"" + m_path + L"\" --base-test-peer Sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    m_process.Created(::CreateProcessW(m_path.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                       nullptr, nullptr, &startup, m_process.Info()));
  }

  bool Started() const { return m_process.Started(); }
  DWORD Pid() const { return m_process.Pid(); }

 private:
  testsupport::CTempDir m_dir;
  std::wstring m_path;
  // Last, so the process has ended before its folder is removed.
  processtest::CStartedProcess m_process;
};

// Keeps every entry, and remembers the one of a given process as it was handed over.
class CRecordingFilter : public CProcessFilter {
 public:
  explicit CRecordingFilter(DWORD pid) : m_iPid(pid) {}
  bool Includes(const PROCESSENTRY32W& entry) const override {
    if (entry.th32ProcessID == m_iPid) m_seen = entry.szExeFile;
    return true;
  }
  const std::wstring& Seen() const { return m_seen; }

 private:
  DWORD m_iPid;
  mutable std::wstring m_seen;
};

// The process's entry as the system's snapshot gives it; dwSize 0 when it is not listed.
PROCESSENTRY32W SystemEntry(DWORD pid) {
  PROCESSENTRY32W entry{};
  HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) return entry;
  entry.dwSize = sizeof(entry);
  for (BOOL bMore = ::Process32FirstW(hSnapshot, &entry); bMore;
       bMore = ::Process32NextW(hSnapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      ::CloseHandle(hSnapshot);
      return entry;
    }
  }
  ::CloseHandle(hSnapshot);
  return PROCESSENTRY32W{};
}

}  // namespace

TEST(ProcessEntryWindowsTest, NameTheAnsiCodePageCannotHoldArrivesUnchanged) {
  const std::string ansi = Base::WideToLocal(std::wstring(kName));
  ASSERT_NE(std::wstring(kName), Base::LocalToWide(ansi))
      << "code page " << ::GetACP() << " holds the name: the test shows nothing there";
  CNamedSleeper child(kName);
  ASSERT_TRUE(child.Started()) << "error " << ::GetLastError();
  const PROCESSENTRY32W expected = SystemEntry(child.Pid());
  ASSERT_EQ(568u, expected.dwSize);
  ASSERT_EQ(std::wstring(kName), expected.szExeFile) << "a control: the system's own name";

  CRecordingFilter filter(child.Pid());
  CProcessIterator it(&filter);
  const PROCESSENTRY32W* pFound = nullptr;
  while (const PROCESSENTRY32W* p = it.NextProcessEntry()) {
    if (p->th32ProcessID == child.Pid()) {
      pFound = p;
      break;
    }
  }
  ASSERT_NE(nullptr, pFound);
  EXPECT_EQ(std::wstring(kName), pFound->szExeFile);
  EXPECT_EQ(std::wstring(kName), filter.Seen()) << "what the filter was handed";
  EXPECT_EQ(568u, pFound->dwSize);
  EXPECT_EQ(expected.th32ParentProcessID, pFound->th32ParentProcessID);
  EXPECT_EQ(expected.pcPriClassBase, pFound->pcPriClassBase);

  // Compared with an ANSI name, the entry's name is converted first.
  CNamedProcessIterator named(ansi, nullptr);
  const PROCESSENTRY32W* pNamed = named.NextProcessEntry();
  ASSERT_NE(nullptr, pNamed) << ansi;
  EXPECT_EQ(child.Pid(), pNamed->th32ProcessID);
  EXPECT_EQ(std::wstring(kName), pNamed->szExeFile);
  EXPECT_TRUE(IsExistingProcess(ansi)) << ansi;
}

// What the Windows-only process tests share: a process they start with CreateProcess itself,
// where LaunchApp cannot say what they need (an access list, a name without an ANSI form).
#pragma once

#include <windows.h>

namespace processtest {

// Owns a process that CreateProcess started: ended and its handle closed by the destructor, so
// a failing test leaves nothing running.
class CStartedProcess {
 public:
  CStartedProcess() = default;
  ~CStartedProcess() {
    if (!m_bStarted) return;
    ::TerminateProcess(m_info.hProcess, 0);
    ::WaitForSingleObject(m_info.hProcess, 60000);
    ::CloseHandle(m_info.hProcess);
  }
  CStartedProcess(const CStartedProcess&) = delete;
  CStartedProcess& operator=(const CStartedProcess&) = delete;

  // What CreateProcess fills in; bCreated is its result. The thread handle is closed at once.
  PROCESS_INFORMATION* Info() { return &m_info; }
  void Created(BOOL bCreated) {
    m_bStarted = bCreated != FALSE;
    if (m_bStarted) ::CloseHandle(m_info.hThread);
  }

  bool Started() const { return m_bStarted; }
  HANDLE Handle() const { return m_info.hProcess; }
  DWORD Pid() const { return m_info.dwProcessId; }

 private:
  bool m_bStarted = false;
  PROCESS_INFORMATION m_info{};
};

}  // namespace processtest

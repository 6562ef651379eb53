/*
 * Starts a child process, waits for it and ends it, keeping its process handle in the int field
 * m_iPidFd, where -1 means none. Start fills the fields, Wait records the exit code once and
 * answers later calls from that record, and Kill terminates the child and then goes through Wait.
 * Reset closes the handle but does not terminate the child.
 */
#include <windows.h>

#include <cstdint>

#include "platform/ChildProcess.h"
#include "platform/win/ProcessStart.h"

namespace Base::platform {

namespace {

// Kernel handles are 32 bits wide in value (Windows keeps them so for 32-bit peers), so the
// descriptor field holds the process handle.
HANDLE HandleOf(int iValue) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(iValue)); }
int ValueOf(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

}  // namespace

CChildProcess::CChildProcess(CChildProcess&& other) noexcept { *this = std::move(other); }

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  m_iPid = other.m_iPid;
  m_iPidFd = other.m_iPidFd;
  m_bExited = other.m_bExited;
  m_iExitCode = other.m_iExitCode;
  m_iTermSignal = other.m_iTermSignal;
  // The source gives up the handle, so its destructor does not close the one now held here.
  other.m_iPid = -1;
  other.m_iPidFd = -1;
  return *this;
}

CChildProcess::~CChildProcess() { Reset(); }

void CChildProcess::Reset() {
  if (m_iPidFd != -1) ::CloseHandle(HandleOf(m_iPidFd));
  m_iPidFd = -1;
  m_iPid = -1;
}

bool CChildProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv) {
  if (argv.empty() || argv[0].empty() || IsStarted()) return false;
  const std::vector<char> environment = win::EnvironmentBlock(extraEnv);
  CUniqueHandle process;
  unsigned long iPid = 0;
  if (!win::StartProcess(win::JoinCommandLine(argv), &environment, &process, &iPid)) return false;
  m_iPid = static_cast<int>(iPid);
  m_iPidFd = ValueOf(process.Release());
  m_bExited = false;
  m_iExitCode = -1;
  m_iTermSignal = 0;
  return true;
}

bool CChildProcess::Wait(int iTimeoutMs) {
  if (!IsStarted()) return false;
  if (m_bExited) return true;
  // A negative timeout waits without limit; 0 only asks whether the child has already ended.
  const DWORD dwTimeout = iTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(iTimeoutMs);
  // A time-out leaves m_bExited false, so the caller may wait again.
  if (::WaitForSingleObject(HandleOf(m_iPidFd), dwTimeout) != WAIT_OBJECT_0) return false;
  DWORD dwExitCode = 0;
  if (!::GetExitCodeProcess(HandleOf(m_iPidFd), &dwExitCode)) return false;
  m_bExited = true;
  m_iExitCode = static_cast<int>(dwExitCode);
  return true;
}

bool CChildProcess::Kill() {
  if (!IsStarted()) return false;
  if (m_bExited) return true;
  ::TerminateProcess(HandleOf(m_iPidFd), 1);
  // TerminateProcess only starts the termination, so the wait is what makes sure the child has
  // ended and records its exit code.
  return Wait(-1);
}

}  // namespace Base::platform

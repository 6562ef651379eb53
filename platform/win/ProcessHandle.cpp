// Process handles are the system's own; the current process's pseudo-handle is the system's
// (the value of INVALID_HANDLE_VALUE), so every call takes that value as the calling process.
#include <windows.h>

#include <cstdint>

#include "platform/ProcessHandle.h"

namespace Base::platform {

namespace {

constexpr DWORD kAccess =
    SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_QUERY_INFORMATION;

bool HasEnded(HANDLE hProcess) { return ::WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }

}  // namespace

void* CurrentProcessHandle() { return ::GetCurrentProcess(); }

void* OpenProcess(unsigned long pid) {
  if (pid == 0) return nullptr;
  return ::OpenProcess(kAccess, FALSE, pid);
}

unsigned long ProcessIdOf(void* hProcess) {
  if (hProcess == nullptr) return 0;
  return ::GetProcessId(hProcess);
}

bool EndProcess(void* hProcess, int iExitCode) {
  if (hProcess == nullptr || HasEnded(hProcess)) return false;
  return ::TerminateProcess(hProcess, static_cast<UINT>(iExitCode)) != FALSE;
}

int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite) {
  if (hProcess == nullptr) return -1;
  const DWORD dwTimeout =
      bInfinite || iTimeoutMs >= INFINITE ? INFINITE : static_cast<DWORD>(iTimeoutMs);
  switch (::WaitForSingleObject(hProcess, dwTimeout)) {
    case WAIT_OBJECT_0:
      return 1;
    case WAIT_TIMEOUT:
      return 0;
    default:
      return -1;
  }
}

// STILL_ACTIVE is also a code a process may end with: the wait tells the two apart.
bool GetProcessExitCode(void* hProcess, int* pExitCode) {
  if (hProcess == nullptr || pExitCode == nullptr || !HasEnded(hProcess)) return false;
  DWORD dwCode = 0;
  if (!::GetExitCodeProcess(hProcess, &dwCode)) return false;
  *pExitCode = static_cast<int>(dwCode);
  return true;
}

// The system keeps an ended process's exit code as long as a handle is open, and forgets the
// process with its last handle: nothing to reap.
void CloseProcess(void* hProcess) {
  if (hProcess != nullptr && hProcess != ::GetCurrentProcess()) ::CloseHandle(hProcess);
}

}  // namespace Base::platform

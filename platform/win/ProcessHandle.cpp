#include <windows.h>

#include <cstdint>

#include "platform/ProcessHandle.h"

namespace Base::platform {

namespace {

constexpr DWORD kAccess =
    SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_QUERY_INFORMATION;

bool IsHandle(void* hProcess) { return hProcess != nullptr && hProcess != INVALID_HANDLE_VALUE; }

}  // namespace

void* CurrentProcessHandle() { return ::GetCurrentProcess(); }

void* OpenProcess(unsigned long pid) {
  if (pid == 0) return nullptr;
  return ::OpenProcess(kAccess, FALSE, pid);
}

// Kernel handles are 32 bits wide in value, so the descriptor of the spawn seam carries one.
void* AdoptChildPidFd(int iPidFd) {
  if (iPidFd == -1) return nullptr;
  return reinterpret_cast<void*>(static_cast<intptr_t>(iPidFd));
}

unsigned long ProcessIdOf(void* hProcess) {
  if (!IsHandle(hProcess) && hProcess != ::GetCurrentProcess()) return 0;
  return ::GetProcessId(hProcess);
}

bool KillProcess(void* hProcess) {
  if (!IsHandle(hProcess) && hProcess != ::GetCurrentProcess()) return false;
  if (::WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0) return false;
  return ::TerminateProcess(hProcess, 1) != FALSE;
}

int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite) {
  if (!IsHandle(hProcess)) return -1;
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

bool GetProcessExitCode(void* hProcess, int* pExitCode) {
  if (!IsHandle(hProcess) || pExitCode == nullptr) return false;
  DWORD dwCode = 0;
  if (!::GetExitCodeProcess(hProcess, &dwCode) || dwCode == STILL_ACTIVE) return false;
  *pExitCode = static_cast<int>(dwCode);
  return true;
}

void CloseProcess(void* hProcess) {
  if (IsHandle(hProcess) && hProcess != ::GetCurrentProcess()) ::CloseHandle(hProcess);
}

// The system keeps an ended process's exit code for as long as a handle is open: nothing to reap.
void ReapAbandonedChildren() {}

}  // namespace Base::platform

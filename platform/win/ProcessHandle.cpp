// Process handles are the system's own; the current process's pseudo-handle is the system's
// (the value of INVALID_HANDLE_VALUE), so every call takes that value as the calling process.
#include <windows.h>

#include <cstdint>

#include "platform/ProcessHandle.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

constexpr DWORD kAllAccess = PROCESS_ALL_ACCESS;
static_assert(kAllAccess == 0x1FFFFF, "every right of a process handle since Windows Vista");
constexpr DWORD kEndAndWaitAccess = SYNCHRONIZE | PROCESS_TERMINATE;

DWORD AccessOf(EProcessAccess eAccess) {
  return eAccess == EProcessAccess::kAll ? kAllAccess : kEndAndWaitAccess;
}

bool HasEnded(HANDLE hProcess) { return ::WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }

}  // namespace

void* CurrentProcessHandle() { return ::GetCurrentProcess(); }

// Every id goes to the system, 0 included, so that a refusal leaves the system's own error.
void* OpenProcess(unsigned long pid, EProcessAccess eAccess) {
  return ::OpenProcess(AccessOf(eAccess), FALSE, pid);
}

// GetProcessId needs query rights, which a handle opened to wait for or end the process
// lacks; a copy asks for them (and a copy of the pseudo-handle is a real handle).
unsigned long ProcessIdOf(void* hProcess) {
  HANDLE hCopy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), hProcess, ::GetCurrentProcess(), &hCopy,
                         PROCESS_QUERY_INFORMATION, FALSE, 0)) {
    return 0;
  }
  const CUniqueHandle copy(hCopy);
  return ::GetProcessId(copy.Get());
}

// Windows refuses to terminate a process that has ended, with ERROR_ACCESS_DENIED; Wine
// accepts it and reports success. Asking first gives Windows's answer on both. A handle
// that cannot be waited on is no answer either way: TerminateProcess decides.
bool EndProcess(void* hProcess, int iExitCode) {
  if (HasEnded(hProcess)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::TerminateProcess(hProcess, static_cast<UINT>(iExitCode)) != FALSE;
}

int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite) {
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
// process with its last handle: nothing to reap. Closing the pseudo-handle does nothing, and
// null fails there with ERROR_INVALID_HANDLE, which stays for the caller.
void CloseProcess(void* hProcess) { ::CloseHandle(hProcess); }

}  // namespace Base::platform

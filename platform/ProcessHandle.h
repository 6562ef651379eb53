// Process handles: values the backend makes to name a process, passed as void*; null is none.
#pragma once

#include <cstdint>

#include "Base/Portability.h"

namespace Base::platform {

// The pseudo-handle of the calling process: valid in every call below, never closed, and
// distinct from null and from every handle the calls below make (on Windows it is the system's
// own, whose value INVALID_HANDLE_VALUE shares; elsewhere it differs from that too).
void* CurrentProcessHandle();

// What the caller of OpenProcess means to do with the handle. Where handles carry access
// rights (Windows) the handle gets those and no others, so that a process the caller may end
// but not inspect can still be ended; elsewhere every handle allows every call below.
enum class EProcessAccess {
  // Every right a process handle can carry (Windows: PROCESS_ALL_ACCESS, 0x1FFFFF), for a
  // handle handed to the library's callers.
  kAll,
  // Ending the process and waiting for it (Windows: SYNCHRONIZE | PROCESS_TERMINATE,
  // 0x100001).
  kEndAndWait,
};

// A new handle for the process pid with the rights eAccess names, closed with CloseProcess.
// Null when pid is 0, out of range, names no process, or (Windows) the process refuses those
// rights; on Windows the error OpenProcess gives is left as the thread's last error.
void* OpenProcess(unsigned long pid, EProcessAccess eAccess);

// The process id behind a handle; 0 for null or a value that is no process handle. On
// Windows the id is read from a copy of the handle made with query rights, so that a handle
// opened only to wait for or end the process gives its id too; a failure leaves the error of
// DuplicateHandle (or GetProcessId) as the thread's last error.
unsigned long ProcessIdOf(void* hProcess);

// Ends the process at once. It ends with iExitCode where the system lets one process choose
// another's exit code, else with the code the system gives a killed process (the backend
// says which). False when the handle is no process handle or the process has already ended;
// on Windows the thread's last error is then what TerminateProcess leaves in those cases
// (ERROR_INVALID_HANDLE, and ERROR_ACCESS_DENIED for an ended process).
bool EndProcess(void* hProcess, int iExitCode);

// Waits up to iTimeoutMs (bInfinite: no limit) for the process to end. 1 when it has ended,
// 0 on time-out, -1 when the handle is no process handle (on Windows with the error
// WaitForSingleObject leaves). The exit code stays readable.
int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite);

// The exit code of an ended process, readable as long as the handle is open; for a process
// StartProcess started the code the system reports for it (the backend says what a process
// ended otherwise than by exiting gets). False when the process still runs or its code is not
// known to this process.
bool GetProcessExitCode(void* hProcess, int* pExitCode);

// Closes the handle. An ended process that this process started leaves nothing behind once
// its handle is closed; one still running is cleaned up after by the backend once it ends.
// Null, INVALID_HANDLE_VALUE and the pseudo-handle close nothing. On Windows every value goes
// to CloseHandle, so null leaves ERROR_INVALID_HANDLE as the thread's last error, and the
// pseudo-handle (INVALID_HANDLE_VALUE's value) closes to nothing.
void CloseProcess(void* hProcess);

}  // namespace Base::platform

// Process handles: values the backend makes to name a process, passed as void*; null is none.
#pragma once

#include <cstdint>

#include "Base/Portability.h"

namespace Base::platform {

// The pseudo-handle of the calling process: valid in every call below, never closed, and
// distinct from null and from every handle the calls below make (on Windows it is the system's
// own, whose value INVALID_HANDLE_VALUE shares; elsewhere it differs from that too).
BASE_API void* CurrentProcessHandle();

// A new handle for the process pid, closed with CloseProcess. Null when pid is 0, out of
// range, or names no process.
void* OpenProcess(unsigned long pid);

// The process id behind a handle; 0 for null or a value that is no process handle.
unsigned long ProcessIdOf(void* hProcess);

// Ends the process at once. It ends with iExitCode where the system lets one process choose
// another's exit code, else with the code the system gives a killed process (the backend
// says which). False when the handle is no process handle or the process has already ended.
BASE_API bool EndProcess(void* hProcess, int iExitCode);

// Waits up to iTimeoutMs (bInfinite: no limit) for the process to end. 1 when it has ended,
// 0 on time-out, -1 when the handle is no process handle. The exit code stays readable.
BASE_API int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite);

// The exit code of an ended process, readable as long as the handle is open; for a process
// StartProcess started the code the system reports for it (the backend says what a process
// ended otherwise than by exiting gets). False when the process still runs or its code is not
// known to this process.
BASE_API bool GetProcessExitCode(void* hProcess, int* pExitCode);

// Closes the handle. An ended process that this process started leaves nothing behind once
// its handle is closed; one still running is cleaned up after by the backend once it ends.
// Null, INVALID_HANDLE_VALUE and the pseudo-handle are ignored.
BASE_API void CloseProcess(void* hProcess);

}  // namespace Base::platform

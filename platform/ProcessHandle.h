// Process handles: a pidfd cast to a pointer, or the current process's pseudo-handle.
#pragma once

#include <cstdint>

#include "Base/Portability.h"

namespace Base::platform {

// The pseudo-handle of the calling process: valid in every call below, never closed, and
// distinct from null, INVALID_HANDLE_VALUE and every descriptor.
BASE_API void* CurrentProcessHandle();

// A handle for the process pid (a new pidfd the caller closes with CloseProcess). Null when
// pid is 0, out of range, or names no process.
void* OpenProcess(unsigned long pid);

// The handle of a child this process started, taking over its pidfd (SpawnProcess gives it).
// Only such a handle reaps the child when it is closed, so the exit code stays readable through
// it whatever other handles for the same process are opened and closed. Null for -1.
void* AdoptChildPidFd(int iPidFd);

// The process id behind a handle; 0 for null, INVALID_HANDLE_VALUE or a descriptor that is no
// pidfd.
unsigned long ProcessIdOf(void* hProcess);

// Sends SIGKILL. False when the handle is no process handle or the process has already ended.
bool KillProcess(void* hProcess);

// Waits up to iTimeoutMs (bInfinite: no limit) for the process to end, without reaping it.
// 1 when it has ended, 0 on time-out, -1 when the handle is no process handle.
int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite);

// The exit code of an ended child of this process (128 + the signal number when a signal ended
// it), read without reaping, so it stays available as long as the handle is open. False when
// the process still runs or is no unreaped child of this process.
BASE_API bool GetProcessExitCode(void* hProcess, int* pExitCode);

// Closes the handle. Closing the handle of an adopted child reaps it when it has ended; a child
// still running is reaped by a later call of CloseProcess or ReapAbandonedChildren once it has
// ended, so no zombie lingers longer than that. Null, INVALID_HANDLE_VALUE and the
// pseudo-handle are ignored.
void CloseProcess(void* hProcess);

// Reaps the children whose handles were closed while they ran and that have ended since.
void ReapAbandonedChildren();

}  // namespace Base::platform

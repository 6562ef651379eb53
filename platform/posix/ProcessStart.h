// What the POSIX backend's process code shares: children started from argument vectors, their
// pidfds adopted as process handles, and the reaping of children whose handles were closed.
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessSpawn.h"

namespace Base::platform::posix {

// Starts argv (argv[0] looked up as FindProgram looks it up) with the options' environment,
// search folders, inheritance, session and redirections; options.commandLine is not read. The
// child starts with default signal dispositions and an empty signal mask. On success *pPid
// gets its id and *pPidFd a pidfd the caller owns (never descriptor 0), made by the same
// system call that creates the child, so it names the child even when a host that reaps
// children itself (a SIGCHLD handler waiting for any child, or SIGCHLD ignored) has reaped it
// at once. False when argv is empty or the program is not found or cannot be started; nothing
// is left running then.
bool SpawnWords(const std::vector<std::string>& argv, const SSpawnOptions& options, int* pPid,
                int* pPidFd);

// SpawnWords, then a wait without time limit. The exit code, 128 + the signal number when a
// signal ended the child, or 127 when it could not be started or a host that reaps children
// itself took the code first.
int RunWords(const std::vector<std::string>& argv, const SSpawnOptions& options);

// The process handle of a child SpawnWords started, taking over its pidfd. Only such a handle
// reaps the child when it is closed, so the exit code stays readable through it whatever other
// handles for the same process are opened and closed. Null for -1.
void* AdoptChildPidFd(int iPidFd);

// Reaps the children whose handles were closed while they ran and that have ended since, so no
// zombie lingers past the next start or close of a process handle.
void ReapAbandonedChildren();

}  // namespace Base::platform::posix

// Starting programs from an argument vector, without a shell.
#pragma once

#include <string>
#include <vector>

#include "Base/Portability.h"

namespace Base::platform {

struct SSpawnOptions {
  // argv[0] names the program; without a "/" it is looked up in searchDirs, or on PATH when
  // searchDirs is empty.
  std::vector<std::string> argv;
  // "NAME=VALUE" entries set in the child's environment (replacing the caller's value of NAME).
  std::vector<std::string> setEnv;
  // Names removed from the child's environment (before setEnv applies).
  std::vector<std::string> unsetEnv;
  // When not empty, the only directories searched for argv[0], in order; PATH is not used.
  std::vector<std::string> searchDirs;
  // The child keeps only descriptors 0, 1 and 2 open.
  bool bCloseOtherFds = false;
  // The child starts a new session, so it has no controlling terminal and cannot prompt on it.
  bool bNewSession = false;
};

// The path argv0 resolves to as SpawnProcess looks it up (in searchDirs, or on PATH when
// searchDirs is empty); empty when no executable is found.
BASE_API std::string FindProgram(const std::string& argv0,
                                 const std::vector<std::string>& searchDirs = {});

// Starts the program with the caller's environment (as changed by the options), current
// directory and default signal dispositions and mask. On success *pPid gets its id and *pPidFd
// a pidfd the caller owns (never descriptor 0), made by the same system call that creates the
// child, so it names the child even when a host that reaps children itself (a SIGCHLD handler
// waiting for any child, or SIGCHLD ignored) has reaped it at once. The caller reaps the child
// unless such a host does. False when argv is empty, the program is not found or cannot be
// started; nothing is left running then.
BASE_API bool SpawnProcess(const SSpawnOptions& options, int* pPid, int* pPidFd);

// Starts the program and waits for it without time limit. Its exit code, 128 + the signal
// number when a signal ended it, or 127 when it could not be started or a host that reaps
// children itself took the code first.
BASE_API int RunProgram(const SSpawnOptions& options);

// Writes text and a line feed to the standard error stream, bypassing any buffering.
void WriteStandardErrorLine(const std::string& text);

}  // namespace Base::platform

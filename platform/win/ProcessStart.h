// What CreateProcessA takes, built from the spawn options: the program a command line names,
// an environment block with some variables changed, and the started process.
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessSpawn.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform::win {

// The program a command line names, as CreateProcessA reads it: the text up to the closing
// quote when the line starts with one, else up to the first blank.
std::string ProgramOfCommandLine(const std::string& commandLine);

// This process's environment without the names in unsetEnv and with each "NAME=VALUE" of setEnv
// replacing NAME (names compared without case, as Windows does), as a block of NUL-terminated
// entries ended by an empty one.
std::vector<char> EnvironmentBlock(const std::vector<std::string>& setEnv,
                                   const std::vector<std::string>& unsetEnv = {});

// Starts options.commandLine as it stands; the program is found as CreateProcessA finds it, or,
// when options.searchDirs is given, in those folders only. The child inherits no handle beyond
// the standard ones the options redirect. False when nothing was started, with the error of
// the call that failed as the thread's last error (ERROR_FILE_NOT_FOUND when the program is in
// none of the folders given); on success *pProcess owns the process handle and *pPid has its
// id.
bool StartProcess(const SSpawnOptions& options, CUniqueHandle* pProcess, unsigned long* pPid);

}  // namespace Base::platform::win

// Building what CreateProcessA takes: a command line from separate arguments, and an environment
// block with some variables changed.
#pragma once

#include <string>
#include <vector>

#include "platform/win/UniqueHandle.h"

namespace Base::platform::win {

// The arguments joined into one command line that the C runtime of the started program splits
// back into exactly these arguments (quotes and backslashes escaped as it expects).
std::string JoinCommandLine(const std::vector<std::string>& argv);

// This process's environment without the names in unsetEnv and with each "NAME=VALUE" of setEnv
// replacing NAME (names compared without case, as Windows does), as a block of NUL-terminated
// entries ended by an empty one.
std::vector<char> EnvironmentBlock(const std::vector<std::string>& setEnv,
                                   const std::vector<std::string>& unsetEnv = {});

// Starts commandLine as given (the program found as CreateProcessA finds it); environment null
// keeps this process's. The child inherits no handles. False when nothing was started; on
// success *pProcess owns the process handle and *pPid has its id.
bool StartProcess(const std::string& commandLine, const std::vector<char>* pEnvironment,
                  CUniqueHandle* pProcess, unsigned long* pPid);

}  // namespace Base::platform::win

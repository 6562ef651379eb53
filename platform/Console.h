// The process's console and environment, for command-line front ends.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base::platform {

// True when standard output (iStream 1) or standard error (2) is a terminal.
BASE_API bool IsTerminal(int iStream);

// Sets an environment variable of this process (inherited by children started afterwards).
// False when the name is empty or holds "=".
BASE_API bool SetEnvironmentValue(const std::string& name, const std::string& value);

}  // namespace Base::platform

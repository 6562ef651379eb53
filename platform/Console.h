// The process's console and environment, for command-line front ends.
#pragma once

#include <cstddef>
#include <string>

#include "Base/Portability.h"

namespace Base::platform {

// True when standard output (iStream 1) or standard error (2) is a terminal.
bool IsTerminal(int iStream);

// Writes all iLength bytes to standard error (retrying short writes; gives up on an error).
// Internal to the library (the log sink), so not exported.
void WriteStandardError(const char* pData, size_t iLength);

// Makes the C runtime's standard input, output and error pass bytes unchanged (no line-end
// translation, which the Windows runtime does by default), so binary data and "\n" line ends
// go through as on other systems.
void UseBinaryStandardStreams();

// Sets an environment variable of this process (inherited by children started afterwards).
// False when the name is empty or holds "=".
bool SetEnvironmentValue(const std::string& name, const std::string& value);

}  // namespace Base::platform

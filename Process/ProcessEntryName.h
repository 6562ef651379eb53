// Executable names of process entries in the code page callers compare them in.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base::details {

// The entry's executable name converted to the ANSI code page, up to its terminating NUL; empty
// when it cannot be converted.
std::string EntryExeName(const PROCESSENTRY32W& entry);

// Case-insensitive equality of ASCII letters, as the C library compares in its default locale.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b);

}  // namespace Base::details

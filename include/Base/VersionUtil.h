// Version information: of a loaded module, and of this library.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {

// Writes "<file version>_<product name>_<file description>" of the loaded module `name` (an
// executable or library, found as GetLibraryPath finds it, e.g. "libBase.so") into out, which
// holds at least 100 bytes; the version is cut to 19 characters, the product name to 49 and the
// whole text to 99. The version texts come from the module's version note. Returns 0 when the
// module carries all three texts, also when it is not loaded or has no version note (then out
// is untouched); 1813 (resource type not found) when the note lacks a text (out holds what was
// found, missing texts empty); -1 when out is null. Nothing is loaded. Safe from any thread.
BASE_API unsigned long GetVersionInfo(std::string name, char* out);

// This library's version, "4.0.0.0": static text, not to be freed or changed.
BASE_API char* BaseLibVersion();

}  // namespace Base

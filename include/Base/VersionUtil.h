// Version information: of a loaded module, and of this library.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {

// Writes "<file version>_<product name>_<file description>" of the module `name` (an executable
// or library, e.g. "Base.dll" or "libBase.so") into out, which holds at least 100 bytes. The
// module's file is GetLibraryPath(name, 0), the separator and name; for a module that is not
// loaded, the separator and name alone. On Windows the version is the fixed file version of the
// file's version resource ("1.2.3.4") and the two names are the strings of the first language
// its translation table lists; elsewhere the three texts are those of a loaded module's version
// note. The version is cut to 19 characters, each name to 49 and the whole text to 99; a value
// that cannot be found leaves its place empty ("1.2.3.4__Desc").
// Returns 0 when every value was found, else the system's last-error code for the latest value
// that could not be found (as a rule 1813, resource type not found; on Linux always). Returns
// 0 with out untouched when the file carries no version information (whatever out is), and -1
// with out untouched when it carries some that cannot be read, or when out is null. Nothing is
// run from the file. Safe from any thread.
BASE_API unsigned long GetVersionInfo(std::string name, char* out);

// This library's version, "4.0.0.0": static text, not to be freed or changed.
BASE_API char* BaseLibVersion();

}  // namespace Base

// Where the running code was loaded from: the library's own module, any loaded module by
// name, and the executable. Paths are absolute and use "/"; every function is safe from any
// thread and returns empty text when the path cannot be found.
#pragma once

#include <string>

namespace Base::platform {

// The file of the module that holds this code (libBase.so when the library is shared, the
// executable when it is linked statically).
std::string GetOwnModulePath();

// The running executable (/proc/self/exe).
std::string GetExecutablePath();

// The file of a loaded module named strName: its full path, its file name, or the file name
// without the version suffix after ".so" ("libBase.so" finds "libBase.so.4"). The executable
// counts as loaded under its own file name. Nothing is loaded; empty when none matches.
std::string FindLoadedModulePath(const std::string& strName);

}  // namespace Base::platform

// Paths: the separator of the paths the library builds ("\" on Windows, "/" elsewhere; paths it
// reads may use either, see GetclippingPath) and directory creation from UTF-8 text.
#pragma once

#include <string>

namespace Base::platform {

char PathSeparator();

// dir, the separator and name (an empty dir gives a path from the root).
inline std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + PathSeparator() + name;
}

// Creates the one directory path names, a UTF-8 text (converted to the system's wide names on
// Windows; taken as bytes elsewhere). Reports nothing: a level that exists or cannot be made is
// left as it is.
void MakeDirectoryUtf8(const std::string& path);

// True when path starts with a drive letter ("D:") that names no place on this system, so that
// nothing may be created for it (POSIX); false on Windows, where drives are real.
bool IsForeignDrivePath(const std::string& path);

}  // namespace Base::platform

#include "platform/PathSeparator.h"
#include "platform/tilo.h"

namespace Base::platform {

char PathSeparator() { return '/'; }

// File names are bytes and the text is UTF-8 already, so the level is created as it stands (a
// round trip through wide text would only risk mangling names that are not UTF-8).
void MakeDirectoryUtf8(const std::string& path) { TILO_MakeDir(path.c_str()); }

bool IsForeignDrivePath(const std::string& path) {
  const char c = path.empty() ? '\0' : path[0];
  return path.size() >= 2 && path[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace Base::platform

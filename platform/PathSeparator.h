// The separator of the paths the library builds: "\" on Windows, "/" elsewhere. Paths it reads
// may use either; see GetclippingPath.
#pragma once

#include <string>

namespace Base::platform {

char PathSeparator();

// dir, the separator and name (an empty dir gives a path from the root).
inline std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + PathSeparator() + name;
}

}  // namespace Base::platform

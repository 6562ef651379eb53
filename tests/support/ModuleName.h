// File names of the libraries the tests look for among the loaded modules, as the build names
// them on this system.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// "Base.dll" / "libBase.so" for "Base", "libX.dll" / "libX.so" for the other targets.
inline std::string LibraryFileName(const std::string& target) {
#if defined(_WIN32)
  return target == "Base" ? "Base.dll" : "lib" + target + ".dll";
#else
  return "lib" + target + ".so";
#endif
}

// Every name the library itself is found under: on Linux also its soname (the major version).
inline std::vector<std::string> BaseLibraryNames() {
#if defined(_WIN32)
  return {"Base.dll"};
#else
  return {"libBase.so", "libBase.so.4"};
#endif
}

}  // namespace testsupport

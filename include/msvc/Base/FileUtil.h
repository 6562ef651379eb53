// Directories, module paths and path trimming (header-only, over the C interface; see
// Base/HostBridge.h): the functions of the library's own Base/FileUtil.h with its rules.
#pragma once

#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/System.h"

namespace Base {
inline namespace host_v1 {
namespace FileUtil {

inline bool DeleteDir(const char* path) { return base_system_DeleteDir(path) == BASE_OK; }
inline void MakeFullPathDir(const char* path) {
  if (path != nullptr) base_system_MakeFullPathDir(path);
}
inline std::string GetCurExeDir() { return host::FetchText(&base_system_GetCurExeDir); }
inline std::string GetCurExeDirUtf8() { return host::FetchText(&base_system_GetCurExeDirUtf8); }
inline void InitCurExeDirUtf8(const std::string& dir) {
  base_system_InitCurExeDirUtf8(dir.c_str());
}

}  // namespace FileUtil

inline std::string GetLibraryPath(std::string name, int levels) {
  return host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_system_GetLibraryPath(name.c_str(), levels, p, n, r);
  });
}

inline std::string GetclippingPath(std::string path, int levels) {
  return host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_system_GetclippingPath(path.c_str(), levels, p, n, r);
  });
}

}  // namespace host_v1
}  // namespace Base

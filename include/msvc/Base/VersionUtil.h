// Version information (header-only, over the C interface; see Base/HostBridge.h): the functions
// of the library's own Base/VersionUtil.h.
#pragma once

#include <string>

#include "Base/Portability.h"
#include "Base/c/System.h"

namespace Base {
inline namespace host_v1 {

// out holds at least 100 bytes, as in the library; -1 (as unsigned long) for a null out.
inline unsigned long GetVersionInfo(std::string name, char* out) {
  uint32_t iCode = 0xFFFFFFFFu;
  if (base_system_GetVersionInfo(name.c_str(), out, 100, &iCode) != BASE_OK) {
    return static_cast<unsigned long>(-1);
  }
  return iCode;
}

inline char* BaseLibVersion() { return const_cast<char*>(base_system_BaseLibVersion()); }

}  // namespace host_v1
}  // namespace Base

// Crash dumps (header-only, over the C interface; see Base/HostBridge.h): the functions of the
// library's own Base/DumpUtil.h with its rules.
#pragma once

#include "Base/Portability.h"
#include "Base/c/Dump.h"

namespace Base {
inline namespace host_v1 {
namespace DumpUtil {

inline void SetDumpParam(bool bFullDump) { base_dump_SetDumpParam(bFullDump ? 1 : 0); }
// A null pointer is ignored, as in the library.
inline void SetDumpPath(const char* pszPath) {
  if (pszPath != nullptr) base_dump_SetDumpPath(pszPath);
}
inline void SetDumpNumber(bool bFullDump, int iCount) {
  base_dump_SetDumpNumber(bFullDump ? 1 : 0, iCount);
}
inline void RunCrashHandler() { base_dump_RunCrashHandler(); }

}  // namespace DumpUtil
}  // namespace host_v1
}  // namespace Base

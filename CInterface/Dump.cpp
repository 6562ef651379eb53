// Crash-dump settings behind the C interface.
#include "Base/DumpUtil.h"
#include "Base/c/Dump.h"
#include "CInterface/Guard.h"

namespace DU = Base::DumpUtil;
using Base::capi::Guarded;

extern "C" {

base_result BASE_CALL base_dump_SetDumpParam(int32_t fullDump) {
  return Guarded([&] {
    DU::SetDumpParam(fullDump != 0);
    return BASE_OK;
  });
}

base_result BASE_CALL base_dump_SetDumpPath(const char* pszPath) {
  if (pszPath == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    DU::SetDumpPath(pszPath);
    return BASE_OK;
  });
}

base_result BASE_CALL base_dump_SetDumpNumber(int32_t fullDump, int32_t count) {
  return Guarded([&] {
    DU::SetDumpNumber(fullDump != 0, count);
    return BASE_OK;
  });
}

base_result BASE_CALL base_dump_RunCrashHandler(void) {
  return Guarded([] {
    DU::RunCrashHandler();
    return BASE_OK;
  });
}

}  // extern "C"

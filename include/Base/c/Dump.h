/* Crash-dump settings and the crash handler through the C interface, with the rules of
 * Base/DumpUtil.h. Safe from any thread, before or after base_dump_RunCrashHandler. */
#ifndef BASE_C_DUMP_H
#define BASE_C_DUMP_H

#include "Base/c/Common.h"

BASE_C_BEGIN

BASE_API base_result BASE_CALL base_dump_SetDumpParam(int32_t fullDump);
/* NULL is refused; an empty text clears the setting. */
BASE_API base_result BASE_CALL base_dump_SetDumpPath(const char* path);
BASE_API base_result BASE_CALL base_dump_SetDumpNumber(int32_t fullDump, int32_t count);
BASE_API base_result BASE_CALL base_dump_RunCrashHandler(void);

BASE_C_END

#endif

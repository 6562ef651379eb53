/* Files and paths, GUIDs and version texts through the C interface, with the rules of
 * Base/FileUtil.h, Base/GuidUtil.h and Base/VersionUtil.h. Safe from any thread. */
#ifndef BASE_C_SYSTEM_H
#define BASE_C_SYSTEM_H

#include "Base/c/Common.h"

BASE_C_BEGIN

/* BASE_E_FAILED when not everything could be deleted. */
BASE_API base_result BASE_CALL base_system_DeleteDir(const char* path);
BASE_API base_result BASE_CALL base_system_MakeFullPathDir(const char* path);
BASE_API base_result BASE_CALL base_system_GetCurExeDir(char* out, size_t capacity,
                                                        size_t* required);
BASE_API base_result BASE_CALL base_system_GetCurExeDirUtf8(char* out, size_t capacity,
                                                            size_t* required);
BASE_API base_result BASE_CALL base_system_InitCurExeDirUtf8(const char* dir);
BASE_API base_result BASE_CALL base_system_GetLibraryPath(const char* name, int32_t levels,
                                                          char* out, size_t capacity,
                                                          size_t* required);
BASE_API base_result BASE_CALL base_system_GetclippingPath(const char* path, int32_t levels,
                                                           char* out, size_t capacity,
                                                           size_t* required);
/* BASE_E_FAILED when the system's random source fails. */
BASE_API base_result BASE_CALL base_system_CreateGuid(char* out, size_t capacity, size_t* required);
/* GetVersionInfo into out (at least 100 bytes); *code receives its result (0, the system's
 * error code, or 0xFFFFFFFF for its -1). */
BASE_API base_result BASE_CALL base_system_GetVersionInfo(const char* name, char* out,
                                                          size_t capacity, uint32_t* code);
/* "4.0.0.0": static text. */
BASE_API const char* BASE_CALL base_system_BaseLibVersion(void);

BASE_C_END

#endif

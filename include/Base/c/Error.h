/* Error records and the per-thread last error through the C interface, with the rules of
 * Base/Error.h. A record handle is the host's copy, used by one thread at a time. */
#ifndef BASE_C_ERROR_H
#define BASE_C_ERROR_H

#include "Base/c/Common.h"

BASE_C_BEGIN

typedef struct base_error base_error;

/* ErrorCode(iSubSystem, iCode1, iCode2, strCascading); cascading may be NULL (the constructor
 * without it). */
BASE_API base_result BASE_CALL base_error_Create(int32_t subSystem, int32_t code1, int32_t code2,
                                                 const char* cascading, base_error** error);
BASE_API base_result BASE_CALL base_error_Copy(const base_error* error, base_error** copy);
BASE_API void BASE_CALL base_error_Destroy(base_error* error);

/* Codes: which is 1, 2 or 3 (m_iCode1..3). */
BASE_API base_result BASE_CALL base_error_GetCode(const base_error* error, int32_t which,
                                                  int32_t* code);
BASE_API base_result BASE_CALL base_error_SetCode(base_error* error, int32_t which, int32_t code);
/* Texts: which is 1, 2 or 3 (m_strText1..3). */
BASE_API base_result BASE_CALL base_error_GetText(const base_error* error, int32_t which, char* out,
                                                  size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_error_SetText(base_error* error, int32_t which,
                                                  const char* text, size_t length);
/* m_mapExtInfo: BASE_E_FAILED for a missing key (nothing is created). */
BASE_API base_result BASE_CALL base_error_GetExtInfo(const base_error* error, const char* key,
                                                     char* out, size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_error_SetExtInfo(base_error* error, const char* key,
                                                     const char* value, size_t length);
/* Each key and value in key order. */
typedef void(BASE_CALL* base_error_entry_fn)(void* context, const char* key, size_t keyLength,
                                             const char* value, size_t valueLength);
BASE_API base_result BASE_CALL base_error_ForEachExtInfo(const base_error* error,
                                                         base_error_entry_fn fn, void* context);
BASE_API base_result BASE_CALL base_error_GetSubSystemErrorCode(base_error* error, int32_t* code);
BASE_API base_result BASE_CALL base_error_SetSubSystemErrorCode(base_error* error,
                                                                int32_t subSystem);
BASE_API base_result BASE_CALL base_error_GetCasadingErrorInfo(base_error* error, char* out,
                                                               size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_error_SetCasadingErrorInfo(base_error* error, const char* info,
                                                               size_t length);

/* The calling thread's record as a new handle (a default record when it has none). */
BASE_API base_result BASE_CALL base_error_GetLastError(base_error** error);
BASE_API base_result BASE_CALL base_error_SetLastError(const base_error* error);
BASE_API base_result BASE_CALL base_error_DeleteThread(void);
BASE_API base_result BASE_CALL base_error_MakeCascadingErrorStr(int32_t a, int32_t b, char* out,
                                                                size_t capacity, size_t* required);

BASE_C_END

#endif

/* The C interface's conventions, shared by every header in Base/c/.
 *
 * Compiler-neutral: C types only (fixed-width integers, char pointers with lengths, opaque
 * handles, callbacks with a context pointer), one calling convention (BASE_CALL), and every
 * function extern "C" and exported unmangled from Base.dll and libBase.so alike. No exception
 * and no C++ object crosses it, so a host built with any C or C++ compiler for the platform's
 * C ABI (on Windows MSVC as well as mingw-w64) may call it.
 *
 * Results: every function returns a base_result, BASE_OK (0) on success and one of the negative
 * codes below on failure. A failed call leaves its outputs as they were unless its comment says
 * otherwise.
 *
 * Text out: a function that gives text takes (char* out, size_t capacity, size_t* required).
 * *required (when not null) receives the text's length in bytes without the terminator. When
 * capacity is above that length, out receives the text and a NUL; otherwise out is left alone
 * and the call returns BASE_E_BUFFER_TOO_SMALL, so (NULL, 0, &n) asks for the size first.
 * Texts may hold NUL bytes where the C++ text may (code-page conversions); the length counts
 * them. Text in is either NUL-terminated (names, paths) or a pointer with a length in bytes.
 *
 * Memory: the library frees only what it allocated, the host only what it allocated. Handles
 * are freed by their own destroy function; a NULL handle is refused with BASE_E_INVALID_ARG by
 * every function except the destroy functions, which ignore it.
 *
 * Callbacks carry a name the host gives (a static NUL-terminated text that outlives the
 * callback, usually a literal), so the library's traces and loop reports name the host's task
 * types, and a context pointer handed back unchanged. */
#ifndef BASE_C_COMMON_H
#define BASE_C_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "Base/Compiler.h"

#if defined(_WIN32)
#define BASE_CALL __cdecl
#else
#define BASE_CALL
#endif

#ifdef __cplusplus
#define BASE_C_BEGIN extern "C" {
#define BASE_C_END }
#else
#define BASE_C_BEGIN
#define BASE_C_END
#endif

typedef int32_t base_result;

#define BASE_OK 0
/* A null handle or pointer, or a value outside what the call takes. */
#define BASE_E_INVALID_ARG (-1)
/* Memory ran out; nothing was done. */
#define BASE_E_NO_MEMORY (-2)
/* The text or bytes did not fit the caller's buffer; *required holds the size needed. */
#define BASE_E_BUFFER_TOO_SMALL (-3)
/* The loop or channel refused the call (stopped, closed, not connected, peer gone). */
#define BASE_E_REFUSED (-4)
/* The operation failed in the way the C++ function reports as false, 0 or -1. */
#define BASE_E_FAILED (-5)
/* A host callback reported failure (BASE_E_CALLBACK from a task): the loop's run ended there. */
#define BASE_E_CALLBACK (-6)
/* The call is not possible in the object's current state (a running loop started again). */
#define BASE_E_STATE (-7)
/* The system could not make a thread or another resource. */
#define BASE_E_NO_RESOURCES (-8)
/* An unexpected C++ exception inside the library, caught at the interface. */
#define BASE_E_INTERNAL (-9)

BASE_C_BEGIN

/* A short English text for a result code ("ok", "invalid argument", ...); static, never NULL. */
BASE_API const char* BASE_CALL base_result_text(base_result result);

BASE_C_END

#endif

/* Code-page conversions, string helpers and Base64 through the C interface, with the rules of
 * Base/StringUtil.h and Base/Base64.h. Input texts are a pointer and a length in bytes (wide
 * texts: in wchar_t units, UTF-16 on Windows); outputs are text out (Common.h), wide outputs
 * counted in wchar_t units with a wide NUL. Every function is safe from any thread. */
#ifndef BASE_C_TEXT_H
#define BASE_C_TEXT_H

#include <stddef.h>

#include "Base/c/Common.h"

BASE_C_BEGIN

/* ---- Code pages: exactly length units are converted, embedded NULs included ---- */
BASE_API base_result BASE_CALL base_text_UTF8ToLocal(const char* text, size_t length, char* out,
                                                     size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_LocalToUTF8(const char* text, size_t length, char* out,
                                                     size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_UTF8ToWide(const char* text, size_t length, wchar_t* out,
                                                    size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_WideToUTF8(const wchar_t* text, size_t length, char* out,
                                                    size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_LocalToWide(const char* text, size_t length, wchar_t* out,
                                                     size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_WideToLocal(const wchar_t* text, size_t length, char* out,
                                                     size_t capacity, size_t* required);
/* The UTF-8 text up to its first NUL as wide text. */
BASE_API base_result BASE_CALL base_text_StringToWString(const char* text, size_t length,
                                                         wchar_t* out, size_t capacity,
                                                         size_t* required);
/* Local text to UTF-8 and back up to the first NUL; the input itself on failure. */
BASE_API base_result BASE_CALL base_text_Local2UTF8(const char* text, size_t length, char* out,
                                                    size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_UTF82Local(const char* text, size_t length, char* out,
                                                    size_t capacity, size_t* required);
/* *units receives the UTF-16 units of the text in codePage (0 the ANSI set, 65001 UTF-8). */
BASE_API base_result BASE_CALL base_text_str_len(const char* text, size_t length, int32_t codePage,
                                                 int32_t* units);

/* ---- String helpers ---- */
/* Called once per piece, in order; the piece lives during the call. */
typedef void(BASE_CALL* base_text_piece_fn)(void* context, const char* piece, size_t length);
/* vStringSplit: each piece goes to fn (none for an empty text or separator). */
BASE_API base_result BASE_CALL base_text_vStringSplit(const char* text, size_t length,
                                                      const char* separator, size_t separatorLength,
                                                      base_text_piece_fn fn, void* context);
/* StringReplace of the whole source (length bytes). */
BASE_API base_result BASE_CALL base_text_StringReplace(const char* source, size_t length,
                                                       const char* from, size_t fromLength,
                                                       const char* to, size_t toLength, char* out,
                                                       size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_UpperCase(const char* text, size_t length, char* out,
                                                   size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_text_LowerCase(const char* text, size_t length, char* out,
                                                   size_t capacity, size_t* required);
/* *found = 1 when the text holds one of \ / : * ? " < > |, else 0. */
BASE_API base_result BASE_CALL base_text_ContainsIllegalCharacters(const char* text, size_t length,
                                                                   int32_t* found);

/* ---- Base64 ---- */
/* Base64Encode: dest holds ((len + 2) / 3) * 4 + 1 bytes; *encoded receives the length written
 * without its NUL. BASE_E_INVALID_ARG for a negative len or a NULL pointer. */
BASE_API base_result BASE_CALL base_base64_Base64Encode(const char* src, int32_t len, char* dest,
                                                        int64_t* encoded);
/* Base64Decode, strict: dest holds (len / 4) * 3 bytes; BASE_E_FAILED for bad input (dest then
 * undefined). */
BASE_API base_result BASE_CALL base_base64_Base64Decode(const char* src, int32_t len, char* dest,
                                                        int32_t* decoded);
/* base64_decode, lenient, of a NUL-terminated text; data NULL asks for the size. BASE_E_FAILED
 * where the C++ function gives -1. */
BASE_API base_result BASE_CALL base_base64_base64_decode(const char* str, void* data,
                                                         int32_t* decoded);
BASE_API base_result BASE_CALL base_base64_base64_decode_length(const char* str, int32_t* length);
/* Encoding as text out; strict decoding into the caller's bytes: *required receives the decoded
 * size, and out (no terminator added) needs capacity >= it. BASE_E_FAILED for bad input. */
BASE_API base_result BASE_CALL base_base64_EncodeText(const void* data, size_t size, char* out,
                                                      size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_base64_DecodeText(const char* text, size_t length, void* out,
                                                      size_t capacity, size_t* required);

BASE_C_END

#endif

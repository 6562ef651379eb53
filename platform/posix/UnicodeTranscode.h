// Transcoding between UTF-8, UTF-16 and UTF-32 (the Linux wchar_t), replacing what is invalid:
// one U+FFFD per maximal invalid UTF-8 subsequence (the Unicode "maximal subpart" practice), a
// lone surrogate U+FFFD, a value above U+10FFFF U+FFFD. Surrogate pairs that arrive in 32-bit
// units are joined into one character. Nothing is ever rejected.
//
// Each converter comes as a count ("...Length": the units the conversion produces) and a
// conversion writing into a caller buffer of at least that many units (returning the units
// written). Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace Base::platform {

size_t Utf8ToUtf32Length(const char* pText, size_t iLength);
size_t Utf8ToUtf32(const char* pText, size_t iLength, wchar_t* pOut);

size_t Utf8ToUtf16Length(const char* pText, size_t iLength);
size_t Utf8ToUtf16(const char* pText, size_t iLength, char16_t* pOut);

size_t Utf32ToUtf8Length(const wchar_t* pText, size_t iLength);
size_t Utf32ToUtf8(const wchar_t* pText, size_t iLength, char* pOut);

size_t Utf16ToUtf8Length(const char16_t* pText, size_t iLength);
size_t Utf16ToUtf8(const char16_t* pText, size_t iLength, char* pOut);

size_t Utf32ToUtf16Length(const wchar_t* pText, size_t iLength);
size_t Utf32ToUtf16(const wchar_t* pText, size_t iLength, char16_t* pOut);

size_t Utf16ToUtf32Length(const char16_t* pText, size_t iLength);
size_t Utf16ToUtf32(const char16_t* pText, size_t iLength, wchar_t* pOut);

// Replace *pOut with the conversion of the whole text in one pass, written over *pOut's own
// storage: room for the longest possible result, then trimmed. Beyond what *pOut held before,
// the capacity keeps at most the larger of the size and 2^20 units of slack. Throw std::bad_alloc
// when memory runs out; *pOut may then hold part of the result. Where the CPU has AVX2, wide blocks
// do the work.
void Utf8ToWideString(const char* pText, size_t iLength, std::wstring* pOut);
void Utf32ToUtf8String(const wchar_t* pText, size_t iLength, std::string* pOut);
// Appends the UTF-8 form of the UTF-16 text to *pOut; the same failure.
void AppendUtf16AsUtf8(const char16_t* pText, size_t iLength, std::string* pOut);

// Length of the longest prefix of pText that is valid UTF-8 (iLength when all of it is).
size_t Utf8ValidPrefix(const char* pText, size_t iLength);

// The same conversions without the ASCII block fast path: the reference the fast path must
// match byte for byte.
size_t Utf8ToUtf32Scalar(const char* pText, size_t iLength, wchar_t* pOut);
size_t Utf32ToUtf8Scalar(const wchar_t* pText, size_t iLength, char* pOut);

}  // namespace Base::platform

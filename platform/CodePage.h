// Code-page conversions in the terms of the Windows conversion functions: a code-page number
// selects the narrow encoding (0 the ANSI set, 65001 UTF-8, any other number the Windows code
// page of that number), wide text is wchar_t (UTF-32 here).
//
// The ANSI set is resolved once, at the first call that needs it: BASE_ANSI_CODEPAGE (a Windows
// code-page number or a charset name) when set and usable, else the charset of the locale named
// by LC_ALL, LC_CTYPE or LANG (the first one set and non-empty); no locale, "C", "POSIX", a
// locale without a charset and a charset that cannot be used all mean UTF-8.
//
// Invalid input is replaced, never rejected, and nothing is dropped. UTF-8: U+FFFD for an
// invalid sequence or a lone surrogate. The Windows code pages 874, 932, 936, 949, 950, 1250 to
// 1258 and the other single- and double-byte pages of Windows' own tables (OEM, EBCDIC, Mac,
// KOI8, ISO-8859, ...) convert byte for byte as Windows' MultiByteToWideChar and
// WideCharToMultiByte do with flags 0: an invalid or incomplete sequence gives the character
// Windows gives (the page's default character, or a private-use one for a byte the page leaves
// free), a character the page lacks Windows' best-fit bytes or else "?", each UTF-16 unit of a
// character beyond the BMP (and each lone surrogate) "?". The other pages of Windows' list go
// through ICU: those built on ASCII keep it as ASCII, and a character they lack is "?". A number
// Windows has no code page for cannot be used. Safe from any thread.
//
// The conversions write into *pOut while they still read pText, so pText must not point into
// *pOut's storage: a caller converting a string in place passes a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Base::platform {

constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageUtf8 = 65001;

// The canonical name of the ANSI set ("UTF-8", "windows-936-2000", ...).
const std::string& AnsiCharsetName();

// The canonical charset name codePage stands for; empty when the code page cannot be used.
std::string CodePageCharsetName(unsigned codePage);

// Replaces *pOut with the iLength bytes of pText read in codePage. False when the code page
// cannot be used (*pOut untouched) or memory runs out (*pOut may hold part of the text).
bool MultiByteToWide(unsigned codePage, const char* pText, size_t iLength, std::wstring* pOut);

// Replaces *pOut with the iLength units of pText written in codePage; the same failures.
bool WideToMultiByte(unsigned codePage, const wchar_t* pText, size_t iLength, std::string* pOut);

// From one code page to another, the same result as through wide text.
bool MultiByteToMultiByte(unsigned fromCodePage, unsigned toCodePage, const char* pText,
                          size_t iLength, std::string* pOut);

// The UTF-16 units the iLength bytes of pText give in codePage; -1 when the code page cannot be
// used or memory runs out.
int64_t MultiByteUtf16Length(unsigned codePage, const char* pText, size_t iLength);

}  // namespace Base::platform

// Code-page conversions and string helpers.
//
// Three encodings meet here: local text (the process's ANSI character set, in std::string),
// UTF-8 (in std::string) and wide text (std::wstring; wchar_t is UTF-16 on Windows, UTF-32 on
// Linux).
// - Windows: the ANSI set is the system's active code page (GetACP), and every conversion is the
//   system's own MultiByteToWideChar / WideCharToMultiByte with flags 0.
// - Linux: the ANSI set is read from the environment at the first conversion that needs it and
//   kept for the life of the process: BASE_ANSI_CODEPAGE (a Windows code-page number such as 936
//   or 1252, or a charset name such as "GBK") when set and usable, else the charset of the locale
//   named by LC_ALL, LC_CTYPE or LANG (the first one set); no locale, "C" and "POSIX" mean UTF-8,
//   and so does a charset that cannot be used. Each page converts byte for byte as the Windows
//   functions above convert it.
//
// No conversion rejects input: each maximal invalid UTF-8 subsequence becomes one U+FFFD, a lone
// surrogate becomes U+FFFD, and a character the target cannot hold becomes its best-fit or
// default character ("?"), as Windows converts. Nothing here keeps state visible to callers,
// locks or logs; every function may run on any thread at once.
#pragma once

#include <string>
#include <vector>

#include "Base/Portability.h"

namespace Base {

// Pointer-and-length conversions: exactly iLength units of pText are converted (embedded NULs
// included; no terminator is added or expected). False when pText or pOut is null or when
// iLength is 2^31 or more, and *pOut is then untouched; false also when memory runs out, and
// *pOut may then hold part of the text (the conversion writes into the caller's string so as
// to reuse its storage). Otherwise *pOut holds the converted text and the result is true;
// iLength 0 empties *pOut.
BASE_API bool UTF8ToLocal(const char* pText, unsigned __int64 iLength, std::string* pOut);
BASE_API bool LocalToUTF8(const char* pText, unsigned __int64 iLength, std::string* pOut);
BASE_API bool UTF8ToWide(const char* pText, unsigned __int64 iLength, std::wstring* pOut);
BASE_API bool WideToUTF8(const wchar_t* pText, unsigned __int64 iLength, std::string* pOut);
BASE_API bool LocalToWide(const char* pText, unsigned __int64 iLength, std::wstring* pOut);
BASE_API bool WideToLocal(const wchar_t* pText, unsigned __int64 iLength, std::string* pOut);

// String forms: the whole argument (embedded NULs included) converted; empty on failure.
BASE_API std::string UTF8ToLocal(const std::string& text);
BASE_API std::string LocalToUTF8(const std::string& text);
BASE_API std::wstring UTF8ToWide(const std::string& text);
BASE_API std::string WideToUTF8(const std::wstring& text);
BASE_API std::wstring LocalToWide(const std::string& text);
BASE_API std::string WideToLocal(const std::wstring& text);

// The UTF-8 text up to its first NUL as wide text. Throws std::bad_alloc when memory runs out.
BASE_API std::wstring StringToWString(const std::string& text);

// Splits text at every occurrence of separator. A separator at the start or two adjacent ones
// give empty pieces; one at the very end gives no empty last piece. An empty text or an empty
// separator gives an empty vector. vStringSplit("a,,b", ",") == {"a", "", "b"}.
BASE_API std::vector<std::string> vStringSplit(const std::string& text,
                                               const std::string& separator);

namespace StringUtil {

// A code-page number handed unchanged to the conversion: 0 the ANSI set, 65001 UTF-8, any
// other value the Windows code page of that number (STR_TYPE(936) is GBK).
enum STR_TYPE : int {
  STR_TYPE_ANSI = 0,
  STR_TYPE_UTF8 = 65001,
};

// Every occurrence of from replaced by to, left to right and without overlaps; inserted text is
// never searched again. An empty from matches before every character and after the last one:
// StringReplace("ab", "", "-") == "-a-b-". The source is taken up to its first NUL; a null
// pszSource counts as an empty text. The form with iLength first cuts the source to that many
// bytes.
BASE_API std::string StringReplace(const char* pszSource, const std::string& from,
                                   const std::string& to);
BASE_API std::string StringReplace(const std::string& source, const std::string& from,
                                   const std::string& to);
BASE_API std::string StringReplace(const std::string& source, unsigned __int64 iLength,
                                   const std::string& from, const std::string& to);

// Each byte mapped through the C library's toupper / tolower in the current C locale; in the
// default locale only ASCII letters change.
BASE_API std::string UpperCase(const std::string& text);
BASE_API std::string LowerCase(const std::string& text);

// Local text to UTF-8 and back, converting only up to the first NUL. On any failure the input
// itself comes back.
BASE_API std::string Local2UTF8(const std::string& text);
BASE_API std::string UTF82Local(const std::string& text);

// True when text holds one of \ / : * ? " < > | (characters a file name cannot hold).
BASE_API bool ContainsIllegalCharacters(const std::string& text);

// printf into a std::string of exactly the formatted length. Empty when the format cannot be
// measured (the C library reports an error).
BASE_API std::string str_fmt(const char* pszFormat, ...) BASE_PRINTF_FORMAT(1, 2);

// The number of UTF-16 units that all bytes of text give in codePage (a character outside the
// BMP counts 2). 0 for an empty text, an unusable code page or a text of 2^31 bytes or more.
BASE_API int str_len(const std::string& text, STR_TYPE codePage);
// The same for a code page given as a plain number (str_len(text, 65001)), which C++ does not
// turn into a STR_TYPE by itself.
inline int str_len(const std::string& text, int codePage) {
  return str_len(text, static_cast<STR_TYPE>(codePage));
}

}  // namespace StringUtil
}  // namespace Base

// Code pages through the system's own conversion functions, flags 0 as the library's callers
// expect: invalid input becomes U+FFFD or the code page's default character, never an error.
#include <windows.h>

#include <limits>
#include <new>
#include <string>

#include "platform/CodePage.h"

namespace Base::platform {

namespace {

// The system functions take lengths as int; a longer text is refused before the cast could change
// its length.
constexpr size_t kMaxUnits = static_cast<size_t>(std::numeric_limits<int>::max());

bool IsUsable(unsigned codePage) {
  return codePage == CP_ACP || codePage == CP_UTF8 || ::IsValidCodePage(codePage) != FALSE;
}

// The UTF-16 units of the bytes, or -1 when the code page cannot convert them.
int WideCount(unsigned codePage, const char* pText, size_t iLength) {
  if (iLength > kMaxUnits) return -1;
  // With no output buffer and size 0 the call only returns the number of units needed.
  const int iUnits =
      ::MultiByteToWideChar(codePage, 0, pText, static_cast<int>(iLength), nullptr, 0);
  // The system returns 0 on failure, and callers handle empty input themselves, so 0 never means
  // an empty result here.
  return iUnits > 0 ? iUnits : -1;
}

}  // namespace

const std::string& AnsiCharsetName() {
  // Built on the first call and then kept, so the reference stays valid; an ANSI code page of 1252
  // gives "windows-1252".
  static const std::string name = "windows-" + std::to_string(::GetACP());
  return name;
}

std::string CodePageCharsetName(unsigned codePage) {
  // An empty name tells the caller that the code page cannot be used.
  if (!IsUsable(codePage)) return std::string();
  if (codePage == CP_ACP) return AnsiCharsetName();
  if (codePage == CP_UTF8) return "UTF-8";
  return "windows-" + std::to_string(codePage);
}

bool MultiByteToWide(unsigned codePage, const char* pText, size_t iLength, std::wstring* pOut) {
  if (!IsUsable(codePage)) return false;
  // The system function reports a length of 0 as an error, so empty text is answered here.
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  const int iUnits = WideCount(codePage, pText, iLength);
  if (iUnits < 0) return false;
  // The text is built in a local string and swapped in at the end, so *pOut keeps its old content
  // on failure.
  std::wstring result;
  try {
    result.resize(static_cast<size_t>(iUnits));
  } catch (const std::bad_alloc&) {
    return false;
  }
  ::MultiByteToWideChar(codePage, 0, pText, static_cast<int>(iLength), result.data(), iUnits);
  pOut->swap(result);
  return true;
}

bool WideToMultiByte(unsigned codePage, const wchar_t* pText, size_t iLength, std::string* pOut) {
  if (!IsUsable(codePage)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  // The length counts UTF-16 units here, not bytes.
  if (iLength > kMaxUnits) return false;
  const int iCount = static_cast<int>(iLength);
  const int iBytes =
      ::WideCharToMultiByte(codePage, 0, pText, iCount, nullptr, 0, nullptr, nullptr);
  if (iBytes <= 0) return false;
  std::string result;
  try {
    result.resize(static_cast<size_t>(iBytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  ::WideCharToMultiByte(codePage, 0, pText, iCount, result.data(), iBytes, nullptr, nullptr);
  pOut->swap(result);
  return true;
}

bool MultiByteToMultiByte(unsigned fromCodePage, unsigned toCodePage, const char* pText,
                          size_t iLength, std::string* pOut) {
  // Goes through UTF-16 and touches *pOut only in the second step, so a failure in either one
  // leaves it unchanged.
  std::wstring wide;
  if (!MultiByteToWide(fromCodePage, pText, iLength, &wide)) return false;
  return WideToMultiByte(toCodePage, wide.data(), wide.size(), pOut);
}

// Counts units without building the text. A character outside the basic plane counts as two: the
// four UTF-8 bytes of U+1F600 give 2.
int64_t MultiByteUtf16Length(unsigned codePage, const char* pText, size_t iLength) {
  if (!IsUsable(codePage)) return -1;
  if (iLength == 0) return 0;
  return WideCount(codePage, pText, iLength);
}

}  // namespace Base::platform

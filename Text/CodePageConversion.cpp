// Conversions between local text, UTF-8 and wide text.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "Base/StringUtil.h"
#include "platform/CodePage.h"

namespace Base {

namespace {

using platform::kCodePageAnsi;
using platform::kCodePageUtf8;

// Lengths reach the platform as 32-bit counts; a longer text cannot be converted at all rather
// than be cut to whatever the count wraps to.
constexpr unsigned __int64 kMaxLength = std::numeric_limits<int>::max();

template <typename Char, typename Out>
bool CheckArguments(const Char* pText, unsigned __int64 iLength, Out* pOut) {
  return pText != nullptr && pOut != nullptr && iLength <= kMaxLength;
}

// Whether the text lies in the storage of *pOut (a caller converting a string in place), which
// the conversion reuses or frees before it has read all of the text.
template <typename Char, typename Out>
bool LiesInOutput(const Char* pText, size_t iLength, const Out& out) {
  const auto iBegin = reinterpret_cast<uintptr_t>(out.data());
  const auto iEnd = iBegin + (out.capacity() + 1) * sizeof(typename Out::value_type);
  const auto iText = reinterpret_cast<uintptr_t>(pText);
  return iText < iEnd && iText + iLength * sizeof(Char) > iBegin;
}

// Runs convert(pText, iLength, pOut), from a copy of the text when it lies in *pOut.
template <typename Char, typename Out, typename Convert>
bool ConvertSafely(const Char* pText, size_t iLength, Out* pOut, Convert convert) {
  if (!LiesInOutput(pText, iLength, *pOut)) return convert(pText, iLength, pOut);
  try {
    const std::basic_string<Char> copy(pText, iLength);
    return convert(copy.data(), copy.size(), pOut);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool NarrowToNarrow(unsigned from, unsigned to, const char* pText, unsigned __int64 iLength,
                    std::string* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return ConvertSafely(pText, static_cast<size_t>(iLength), pOut,
                       [from, to](const char* p, size_t n, std::string* pResult) {
                         return platform::MultiByteToMultiByte(from, to, p, n, pResult);
                       });
}

bool NarrowToWide(unsigned from, const char* pText, unsigned __int64 iLength, std::wstring* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return ConvertSafely(pText, static_cast<size_t>(iLength), pOut,
                       [from](const char* p, size_t n, std::wstring* pResult) {
                         return platform::MultiByteToWide(from, p, n, pResult);
                       });
}

bool WideToNarrow(unsigned to, const wchar_t* pText, unsigned __int64 iLength, std::string* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return ConvertSafely(pText, static_cast<size_t>(iLength), pOut,
                       [to](const wchar_t* p, size_t n, std::string* pResult) {
                         return platform::WideToMultiByte(to, p, n, pResult);
                       });
}

// The string form: the whole text converted, an empty result whatever the failure.
template <typename Out, typename In>
Out StringForm(bool (*pConvert)(const typename In::value_type*, unsigned __int64, Out*),
               const In& text) {
  Out result;
  pConvert(text.data(), text.size(), &result);
  return result;
}

}  // namespace

bool UTF8ToLocal(const char* pText, unsigned __int64 iLength, std::string* pOut) {
  return NarrowToNarrow(kCodePageUtf8, kCodePageAnsi, pText, iLength, pOut);
}

bool LocalToUTF8(const char* pText, unsigned __int64 iLength, std::string* pOut) {
  return NarrowToNarrow(kCodePageAnsi, kCodePageUtf8, pText, iLength, pOut);
}

bool UTF8ToWide(const char* pText, unsigned __int64 iLength, std::wstring* pOut) {
  return NarrowToWide(kCodePageUtf8, pText, iLength, pOut);
}

bool WideToUTF8(const wchar_t* pText, unsigned __int64 iLength, std::string* pOut) {
  return WideToNarrow(kCodePageUtf8, pText, iLength, pOut);
}

bool LocalToWide(const char* pText, unsigned __int64 iLength, std::wstring* pOut) {
  return NarrowToWide(kCodePageAnsi, pText, iLength, pOut);
}

bool WideToLocal(const wchar_t* pText, unsigned __int64 iLength, std::string* pOut) {
  return WideToNarrow(kCodePageAnsi, pText, iLength, pOut);
}

std::string UTF8ToLocal(const std::string& text) { return StringForm(&UTF8ToLocal, text); }
std::string LocalToUTF8(const std::string& text) { return StringForm(&LocalToUTF8, text); }
std::wstring UTF8ToWide(const std::string& text) { return StringForm(&UTF8ToWide, text); }
std::string WideToUTF8(const std::wstring& text) { return StringForm(&WideToUTF8, text); }
std::wstring LocalToWide(const std::string& text) { return StringForm(&LocalToWide, text); }
std::string WideToLocal(const std::wstring& text) { return StringForm(&WideToLocal, text); }

std::wstring StringToWString(const std::string& text) {
  std::wstring result;
  const size_t iLength = std::strlen(text.c_str());
  if (iLength == 0) return result;
  // UTF-8 decoding fails only when memory runs out, and this function reports that by throwing.
  if (!platform::MultiByteToWide(kCodePageUtf8, text.c_str(), iLength, &result))
    throw std::bad_alloc();
  return result;
}

namespace StringUtil {

namespace {

// Converts text up to its first NUL; the input itself on any failure.
std::string ConvertUpToNul(unsigned from, unsigned to, const std::string& text) {
  if (text.empty()) return text;
  const size_t iLength = std::strlen(text.c_str());
  if (iLength == 0) return std::string();
  try {
    std::string result;
    if (!platform::MultiByteToMultiByte(from, to, text.c_str(), iLength, &result)) return text;
    result.resize(std::strlen(result.c_str()));
    return result;
  } catch (const std::bad_alloc&) {
    return text;
  }
}

}  // namespace

std::string Local2UTF8(const std::string& text) {
  return ConvertUpToNul(kCodePageAnsi, kCodePageUtf8, text);
}

std::string UTF82Local(const std::string& text) {
  return ConvertUpToNul(kCodePageUtf8, kCodePageAnsi, text);
}

int str_len(const std::string& text, STR_TYPE codePage) {
  if (text.empty() || text.size() > kMaxLength) return 0;
  const int64_t iUnits =
      platform::MultiByteUtf16Length(static_cast<unsigned>(codePage), text.data(), text.size());
  if (iUnits < 0 || iUnits > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(iUnits);
}

}  // namespace StringUtil
}  // namespace Base

// Conversions between local text, UTF-8 and wide text.
#include <cstring>
#include <limits>
#include <new>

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

bool NarrowToNarrow(unsigned from, unsigned to, const char* pText, unsigned __int64 iLength,
                    std::string* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return platform::MultiByteToMultiByte(from, to, pText, static_cast<size_t>(iLength), pOut);
}

bool NarrowToWide(unsigned from, const char* pText, unsigned __int64 iLength, std::wstring* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return platform::MultiByteToWide(from, pText, static_cast<size_t>(iLength), pOut);
}

bool WideToNarrow(unsigned to, const wchar_t* pText, unsigned __int64 iLength, std::string* pOut) {
  if (!CheckArguments(pText, iLength, pOut)) return false;
  if (iLength == 0) {
    pOut->clear();
    return true;
  }
  return platform::WideToMultiByte(to, pText, static_cast<size_t>(iLength), pOut);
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

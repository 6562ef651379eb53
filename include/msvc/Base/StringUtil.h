// Code-page conversions and string helpers (header-only, over the C interface; see
// Base/HostBridge.h): the functions of the library's own Base/StringUtil.h with its rules.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Text.h"

namespace Base {
inline namespace host_v1 {
namespace host {

template <typename In, typename Out, typename F>
bool Convert(const In* pText, unsigned __int64 iLength, std::basic_string<Out>* pOut, F fn) {
  if (pText == nullptr || pOut == nullptr || iLength >= (1ull << 31)) return false;
  std::basic_string<Out> out;
  if (FetchTextInto(out, [&](Out* p, size_t n, size_t* r) {
        return fn(pText, static_cast<size_t>(iLength), p, n, r);
      }) != BASE_OK) {
    return false;
  }
  *pOut = std::move(out);
  return true;
}

template <typename Out, typename F>
std::basic_string<Out> Whole(const std::string& text, F fn) {
  return FetchText<Out>(
      [&](Out* p, size_t n, size_t* r) { return fn(text.data(), text.size(), p, n, r); });
}

}  // namespace host

#define BASE_HOST_CONVERSION(Name, In, Out)                                                   \
  inline bool Name(const In* pText, unsigned __int64 iLength, std::basic_string<Out>* pOut) { \
    return host::Convert(pText, iLength, pOut, &base_text_##Name);                            \
  }                                                                                           \
  inline std::basic_string<Out> Name(const std::basic_string<In>& text) {                     \
    std::basic_string<Out> out;                                                               \
    Name(text.data(), text.size(), &out);                                                     \
    return out;                                                                               \
  }
BASE_HOST_CONVERSION(UTF8ToLocal, char, char)
BASE_HOST_CONVERSION(LocalToUTF8, char, char)
BASE_HOST_CONVERSION(UTF8ToWide, char, wchar_t)
BASE_HOST_CONVERSION(WideToUTF8, wchar_t, char)
BASE_HOST_CONVERSION(LocalToWide, char, wchar_t)
BASE_HOST_CONVERSION(WideToLocal, wchar_t, char)
#undef BASE_HOST_CONVERSION

inline std::wstring StringToWString(const std::string& text) {
  return host::Whole<wchar_t>(text, &base_text_StringToWString);
}

inline std::vector<std::string> vStringSplit(const std::string& text,
                                             const std::string& separator) {
  std::vector<std::string> pieces;
  auto collect = [](void* pContext, const char* pPiece, size_t iLength) {
    static_cast<std::vector<std::string>*>(pContext)->emplace_back(pPiece, iLength);
  };
  host::ThrowIfNoMemory(base_text_vStringSplit(text.data(), text.size(), separator.data(),
                                               separator.size(), collect, &pieces));
  return pieces;
}

namespace StringUtil {

enum STR_TYPE : int {
  STR_TYPE_ANSI = 0,
  STR_TYPE_UTF8 = 65001,
};

inline std::string StringReplace(const std::string& source, const std::string& from,
                                 const std::string& to) {
  return host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_text_StringReplace(source.data(), source.size(), from.data(), from.size(),
                                   to.data(), to.size(), p, n, r);
  });
}
inline std::string StringReplace(const char* pszSource, const std::string& from,
                                 const std::string& to) {
  return StringReplace(std::string(pszSource == nullptr ? "" : pszSource), from, to);
}
inline std::string StringReplace(const std::string& source, unsigned __int64 iLength,
                                 const std::string& from, const std::string& to) {
  return StringReplace(std::string(source.c_str()).substr(0, static_cast<size_t>(iLength)), from,
                       to);
}

inline std::string UpperCase(const std::string& text) {
  return host::Whole<char>(text, &base_text_UpperCase);
}
inline std::string LowerCase(const std::string& text) {
  return host::Whole<char>(text, &base_text_LowerCase);
}
inline std::string Local2UTF8(const std::string& text) {
  return host::Whole<char>(text, &base_text_Local2UTF8);
}
inline std::string UTF82Local(const std::string& text) {
  return host::Whole<char>(text, &base_text_UTF82Local);
}
inline bool ContainsIllegalCharacters(const std::string& text) {
  int32_t iFound = 0;
  base_text_ContainsIllegalCharacters(text.data(), text.size(), &iFound);
  return iFound != 0;
}

// Formatted by the host's own C runtime (the library's formats with the same ISO C rules); empty
// for a null format or one the runtime cannot measure.
inline std::string str_fmt(const char* pszFormat, ...) {
  if (pszFormat == nullptr) return std::string();
  va_list args;
  va_start(args, pszFormat);
  va_list measure;
  va_copy(measure, args);
  const int iLength = std::vsnprintf(nullptr, 0, pszFormat, measure);
  va_end(measure);
  std::string out;
  if (iLength >= 0) {
    out.resize(static_cast<size_t>(iLength) + 1);
    std::vsnprintf(&out[0], out.size(), pszFormat, args);
    out.resize(static_cast<size_t>(iLength));
  }
  va_end(args);
  return out;
}

inline int str_len(const std::string& text, STR_TYPE codePage) {
  int32_t iUnits = 0;
  base_text_str_len(text.data(), text.size(), codePage, &iUnits);
  return iUnits;
}
inline int str_len(const std::string& text, int codePage) {
  return str_len(text, static_cast<STR_TYPE>(codePage));
}

}  // namespace StringUtil
}  // namespace host_v1
}  // namespace Base

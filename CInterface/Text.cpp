// Code pages and string helpers behind the C interface.
#include <string>
#include <vector>

#include "Base/StringUtil.h"
#include "Base/c/Text.h"
#include "CInterface/Guard.h"

using Base::capi::FillText;
using Base::capi::Guarded;
using Base::capi::TextIn;

namespace {

// The pointer-and-length conversions: a false from them is a failure, the output untouched.
template <typename In, typename Out, typename Convert>
base_result Convert2(const In* pText, size_t iLength, Out* pOut, size_t iCapacity,
                     size_t* pRequired, Convert convert) {
  if (pText == nullptr && iLength != 0) return BASE_E_INVALID_ARG;
  static const In kEmpty[1] = {In()};
  return Guarded([&] {
    std::basic_string<Out> out;
    if (!convert(pText == nullptr ? kEmpty : pText, static_cast<unsigned __int64>(iLength), &out)) {
      return BASE_E_FAILED;
    }
    return FillText(out, pOut, iCapacity, pRequired);
  });
}

template <typename Out, typename F>
base_result StringForm(const char* pText, size_t iLength, Out* pOut, size_t iCapacity,
                       size_t* pRequired, F fn) {
  return Guarded([&] {
    std::string text;
    if (!TextIn(pText, iLength, text)) return BASE_E_INVALID_ARG;
    return FillText(std::basic_string<Out>(fn(text)), pOut, iCapacity, pRequired);
  });
}

}  // namespace

#define BASE_TEXT_CONVERSION(Name, In, Out)                                          \
  base_result BASE_CALL base_text_##Name(const In* pText, size_t iLength, Out* pOut, \
                                         size_t iCapacity, size_t* pRequired) {      \
    return Convert2(pText, iLength, pOut, iCapacity, pRequired,                      \
                    [](const In* p, unsigned __int64 n, std::basic_string<Out>* o) { \
                      return Base::Name(p, n, o);                                    \
                    });                                                              \
  }

extern "C" {

BASE_TEXT_CONVERSION(UTF8ToLocal, char, char)
BASE_TEXT_CONVERSION(LocalToUTF8, char, char)
BASE_TEXT_CONVERSION(UTF8ToWide, char, wchar_t)
BASE_TEXT_CONVERSION(WideToUTF8, wchar_t, char)
BASE_TEXT_CONVERSION(LocalToWide, char, wchar_t)
BASE_TEXT_CONVERSION(WideToLocal, wchar_t, char)

base_result BASE_CALL base_text_StringToWString(const char* pText, size_t iLength, wchar_t* pOut,
                                                size_t iCapacity, size_t* pRequired) {
  return StringForm(pText, iLength, pOut, iCapacity, pRequired,
                    [](const std::string& s) { return Base::StringToWString(s); });
}

base_result BASE_CALL base_text_Local2UTF8(const char* pText, size_t iLength, char* pOut,
                                           size_t iCapacity, size_t* pRequired) {
  return StringForm(pText, iLength, pOut, iCapacity, pRequired,
                    [](const std::string& s) { return Base::StringUtil::Local2UTF8(s); });
}

base_result BASE_CALL base_text_UTF82Local(const char* pText, size_t iLength, char* pOut,
                                           size_t iCapacity, size_t* pRequired) {
  return StringForm(pText, iLength, pOut, iCapacity, pRequired,
                    [](const std::string& s) { return Base::StringUtil::UTF82Local(s); });
}

base_result BASE_CALL base_text_UpperCase(const char* pText, size_t iLength, char* pOut,
                                          size_t iCapacity, size_t* pRequired) {
  return StringForm(pText, iLength, pOut, iCapacity, pRequired,
                    [](const std::string& s) { return Base::StringUtil::UpperCase(s); });
}

base_result BASE_CALL base_text_LowerCase(const char* pText, size_t iLength, char* pOut,
                                          size_t iCapacity, size_t* pRequired) {
  return StringForm(pText, iLength, pOut, iCapacity, pRequired,
                    [](const std::string& s) { return Base::StringUtil::LowerCase(s); });
}

base_result BASE_CALL base_text_str_len(const char* pText, size_t iLength, int32_t codePage,
                                        int32_t* pUnits) {
  if (pUnits == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string text;
    if (!TextIn(pText, iLength, text)) return BASE_E_INVALID_ARG;
    *pUnits = Base::StringUtil::str_len(text, static_cast<int>(codePage));
    return BASE_OK;
  });
}

base_result BASE_CALL base_text_vStringSplit(const char* pText, size_t iLength,
                                             const char* pSeparator, size_t iSeparatorLength,
                                             base_text_piece_fn fn, void* pContext) {
  if (fn == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string text;
    std::string separator;
    if (!TextIn(pText, iLength, text) || !TextIn(pSeparator, iSeparatorLength, separator)) {
      return BASE_E_INVALID_ARG;
    }
    for (const std::string& piece : Base::vStringSplit(text, separator)) {
      fn(pContext, piece.c_str(), piece.size());
    }
    return BASE_OK;
  });
}

base_result BASE_CALL base_text_StringReplace(const char* pSource, size_t iLength,
                                              const char* pFrom, size_t iFromLength,
                                              const char* pTo, size_t iToLength, char* pOut,
                                              size_t iCapacity, size_t* pRequired) {
  return Guarded([&] {
    std::string source;
    std::string from;
    std::string to;
    if (!TextIn(pSource, iLength, source) || !TextIn(pFrom, iFromLength, from) ||
        !TextIn(pTo, iToLength, to)) {
      return BASE_E_INVALID_ARG;
    }
    return FillText(Base::StringUtil::StringReplace(source, from, to), pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_text_ContainsIllegalCharacters(const char* pText, size_t iLength,
                                                          int32_t* pFound) {
  if (pFound == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string text;
    if (!TextIn(pText, iLength, text)) return BASE_E_INVALID_ARG;
    *pFound = Base::StringUtil::ContainsIllegalCharacters(text) ? 1 : 0;
    return BASE_OK;
  });
}

}  // extern "C"

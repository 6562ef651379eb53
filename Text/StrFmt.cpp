/*
 * Formats printf-style arguments into a string of the exact size, measuring on a copied list
 * before writing from the original.
 */
#include <cstdarg>
#include <cstdio>

#include "Base/StringUtil.h"
#include "platform/tilo.h"

namespace Base {
namespace StringUtil {

std::string str_fmt(const char* pszFormat, ...) {
  if (pszFormat == nullptr) return std::string();
  va_list args;
  va_start(args, pszFormat);
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, pszFormat, measure);
  va_end(measure);
  if (n < 0) {
    va_end(args);
    return std::string();
  }
  // One byte more than the text, for the terminator that the final resize drops.
  std::string result(static_cast<size_t>(n) + 1, '\0');
  TILO_Vsnprintf_s(&result[0], result.size(), static_cast<size_t>(n), pszFormat, args);
  va_end(args);
  result.resize(static_cast<size_t>(n));
  return result;
}

}  // namespace StringUtil
}  // namespace Base

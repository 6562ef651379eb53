// Code-page conversions and string helpers.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {
namespace StringUtil {

// printf into a std::string of exactly the formatted length. Empty when the format cannot be
// measured (the C library reports an error).
BASE_API std::string str_fmt(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

}  // namespace StringUtil
}  // namespace Base

// Helpers shared by the TimeUtil sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Base::details {

// Reads pszText as the C library's sscanf reads it with pszPattern, for patterns made of "%d"
// and "%Nd" conversions, white space and literal characters (anything else in the pattern ends
// the read). Stores into pFields[0..iCount) in order. Returns the number of fields stored, or
// -1 when the input ends before the first conversion or literal could be matched.
int ScanDecimals(const char* pszText, const char* pszPattern, int* const* pFields, int iCount);

// 32-bit arithmetic that wraps around as the products and sums of the device protocols always
// did, without undefined behaviour.
inline int WrapAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int WrapMul(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The text up to its first NUL, as the C functions see it.
inline std::string_view CText(const std::string& str) { return std::string_view(str.c_str()); }

// atoi of the iWidth characters at iPos (fewer at the end of the text).
int ReadDecimalAt(std::string_view text, size_t iPos, size_t iWidth);

// Local time fields (tm_year from 1900, tm_mon from 0) to seconds as standard time; -1 when not
// representable.
int64_t LocalStandardTime(tm fields);

// Zone correction of UTC texts: the local standard offset east of UTC in seconds, taken from
// the current moment. false when the current moment has no UTC breakdown.
bool LocalZoneCorrection(int64_t& iCorrection);

}  // namespace Base::details

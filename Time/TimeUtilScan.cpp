// The sscanf reading rules for decimal fields, without the C library's stream machinery: the
// ISO readers run on every received timestamp, and the generic scanner costs most of their time.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Time/TimeUtilDetails.h"

namespace Base::details {
namespace {

// White space as the C locale has it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "%d" of at most iWidth characters (-1: unlimited) at pszText, white space already
// skipped. Moves pszText past what was consumed; false when no digit followed.
bool ReadDecimal(const char*& pszText, int iWidth, int& iValue) {
  const char* p = pszText;
  bool bNegative = false;
  if (*p == '-' || *p == '+') {
    bNegative = *p == '-';
    ++p;
    if (iWidth > 0) --iWidth;
  }
  // Accumulate as strtol does: saturate at the long range, then store the low 32 bits as the
  // conversion to int does.
  uint64_t iMagnitude = 0;
  bool bOverflow = false;
  const char* pDigits = p;
  while (iWidth != 0 && IsDigit(*p)) {
    // From 10^18 on, one more digit passes the long range (about 9.2 * 10^18) for sure.
    if (iMagnitude >= 1000000000000000000ull) {
      bOverflow = true;
    } else {
      iMagnitude = iMagnitude * 10 + static_cast<uint64_t>(*p - '0');
    }
    ++p;
    if (iWidth > 0) --iWidth;
  }
  pszText = p;
  if (p == pDigits) return false;
  const uint64_t iLimit = bNegative ? static_cast<uint64_t>(LONG_MAX) + 1 : LONG_MAX;
  if (bOverflow || iMagnitude > iLimit) iMagnitude = iLimit;
  const uint64_t iBits = bNegative ? 0 - iMagnitude : iMagnitude;
  iValue = static_cast<int>(static_cast<uint32_t>(iBits));
  return true;
}

}  // namespace

int ScanDecimals(const char* pszText, const char* pszPattern, int* const* pFields, int iCount) {
  if (pszText == nullptr || pszPattern == nullptr) return -1;
  int iDone = 0;
  const char* s = pszText;
  const char* f = pszPattern;
  // The end of input before anything matched is EOF; afterwards the count so far.
  const auto inputEnded = [&iDone] { return iDone == 0 ? -1 : iDone; };
  while (*f != '\0') {
    if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      while (IsSpace(*s)) ++s;
      if (*f != '\0' && *s == '\0') return inputEnded();
      continue;
    }
    if (*f != '%') {
      if (*s == '\0') return inputEnded();
      if (*s != *f) return iDone;
      ++s;
      ++f;
      continue;
    }
    ++f;
    int iWidth = -1;
    if (IsDigit(*f)) {
      iWidth = 0;
      while (IsDigit(*f)) iWidth = iWidth * 10 + (*f++ - '0');
    }
    if (iWidth == 0) iWidth = -1;  // as the C library reads "%0d"
    if (*f != 'd' || iDone >= iCount) return iDone;
    ++f;
    while (IsSpace(*s)) ++s;
    if (*s == '\0') return inputEnded();
    int iValue = 0;
    if (!ReadDecimal(s, iWidth, iValue)) return iDone;
    *pFields[iDone++] = iValue;
  }
  return iDone;
}

int ReadDecimalAt(std::string_view text, size_t iPos, size_t iWidth) {
  if (iPos >= text.size()) return 0;
  char field[16] = {};
  const size_t iCount = std::min(iWidth, std::min(text.size() - iPos, sizeof(field) - 1));
  std::memcpy(field, text.data() + iPos, iCount);
  return std::atoi(field);
}

}  // namespace Base::details

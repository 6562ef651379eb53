#include <errno.h>
#include <time.h>

#include "platform/CrtTime.h"

namespace Base::platform {

namespace {

__int64 FloorDivide(__int64 a, __int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Days since 1970-01-01 of the proleptic Gregorian date, counted in 400-year eras from March.
__int64 CivilSecondsFromFields(const tm& fields) {
  const __int64 iMonthIndex = fields.tm_mon;
  __int64 iYear = static_cast<__int64>(fields.tm_year) + 1900 + FloorDivide(iMonthIndex, 12);
  const __int64 iMonth = iMonthIndex - FloorDivide(iMonthIndex, 12) * 12;  // 0..11
  if (iMonth < 2) iYear -= 1;
  const __int64 iEra = FloorDivide(iYear, 400);
  const __int64 iYearOfEra = iYear - iEra * 400;
  const __int64 iShiftedMonth = (iMonth + 10) % 12;  // March is 0
  const __int64 iDayOfYear = (153 * iShiftedMonth + 2) / 5;
  const __int64 iDayOfEra = iYearOfEra * 365 + iYearOfEra / 4 - iYearOfEra / 100 + iDayOfYear;
  const __int64 iDays = iEra * 146097 + iDayOfEra - 719468 + fields.tm_mday - 1;
  return iDays * 86400 + static_cast<__int64>(fields.tm_hour) * 3600 +
         static_cast<__int64>(fields.tm_min) * 60 + fields.tm_sec;
}

}  // namespace Base::platform

// msvcrt.dll has _get_timezone only from later versions on, and mingw-w64's import library lacks
// it; the runtime's _timezone variable holds the same value.
int BaseCrtGetTimezone(long* pSeconds) {
  if (pSeconds == nullptr) return EINVAL;
  *pSeconds = _timezone;
  return 0;
}

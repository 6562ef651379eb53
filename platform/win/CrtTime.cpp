#include <errno.h>
#include <time.h>

#include "platform/CrtTime.h"

// Here the names are the C runtime's own again.
#undef _mktime64
#undef _mkgmtime64
#undef _localtime64_s
#undef _gmtime64_s
#undef _localtime64
#undef _gmtime64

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

namespace {

bool InRange(__int64 t) { return t >= 0 && t <= kCrtTimeMax; }

// A breakdown that failed: every int field -1, as the later runtimes leave it.
void MarkFailed(tm* pTm) {
  pTm->tm_sec = pTm->tm_min = pTm->tm_hour = pTm->tm_mday = pTm->tm_mon = pTm->tm_year = -1;
  pTm->tm_wday = pTm->tm_yday = pTm->tm_isdst = -1;
}

// The runtime's conversion on a copy, written back only when the result lies in the range.
template <typename Convert>
__int64 ToSeconds(tm* pTm, Convert convert) {
  if (pTm == nullptr) return -1;
  tm copy = *pTm;
  const __int64 t = convert(&copy);
  if (!InRange(t)) return -1;
  *pTm = copy;
  return t;
}

template <typename Breakdown>
int Broken(tm* pTm, const __int64* pTime, Breakdown breakdown) {
  if (pTm == nullptr) return EINVAL;
  if (pTime == nullptr || !InRange(*pTime) || breakdown(pTm, pTime) != 0) {
    MarkFailed(pTm);
    return EINVAL;
  }
  return 0;
}

}  // namespace

// The runtime refuses local fields of a year after 3000 even where they name an instant up to
// the end of 3000 in UTC (a zone east of UTC): those are read a day earlier and moved on again.
__int64 BaseCrtMktime64(tm* pTm) {
  const __int64 t = ToSeconds(pTm, &_mktime64);
  if (t != -1 || pTm == nullptr || pTm->tm_year + 1900 <= 3000) return t;
  const __int64 tFieldsDayBefore = Base::platform::CivilSecondsFromFields(*pTm) - 86400;
  tm earlier{};
  if (!InRange(tFieldsDayBefore) || _gmtime64_s(&earlier, &tFieldsDayBefore) != 0) return -1;
  earlier.tm_isdst = pTm->tm_isdst;
  const __int64 tEarlier = _mktime64(&earlier);
  if (tEarlier == -1 || !InRange(tEarlier + 86400)) return -1;
  const __int64 tResult = tEarlier + 86400;
  if (BaseCrtLocaltime64s(&earlier, &tResult) != 0) return -1;
  *pTm = earlier;
  return tResult;
}

__int64 BaseCrtMkgmtime64(tm* pTm) { return ToSeconds(pTm, &_mkgmtime64); }

int BaseCrtLocaltime64s(tm* pTm, const __int64* pTime) {
  return Broken(pTm, pTime, &_localtime64_s);
}

int BaseCrtGmtime64s(tm* pTm, const __int64* pTime) { return Broken(pTm, pTime, &_gmtime64_s); }

tm* BaseCrtLocaltime64(const __int64* pTime) {
  return pTime != nullptr && InRange(*pTime) ? _localtime64(pTime) : nullptr;
}

tm* BaseCrtGmtime64(const __int64* pTime) {
  return pTime != nullptr && InRange(*pTime) ? _gmtime64(pTime) : nullptr;
}

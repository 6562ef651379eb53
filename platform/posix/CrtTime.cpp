// The Windows C runtime's 64-bit time functions on the C library of this system. The calendar
// arithmetic is our own so that the Windows range and the Windows handling of tm_isdst hold
// exactly; the zone's rules (which instants are daylight time) come from the C library.
#include "platform/CrtTime.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

constexpr int kEinval = 22;
constexpr __int64 kSecondsPerDay = 86400;
// Windows' default daylight bias: summer time is one hour ahead of standard time.
constexpr __int64 kDefaultDstBias = -3600;

__int64 FloorDiv(__int64 a, __int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
__int64 DaysFromCivil(__int64 y, __int64 m, __int64 d) {
  y -= m <= 2;
  const __int64 era = FloorDiv(y, 400);
  const __int64 yoe = y - era * 400;
  const __int64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const __int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool InRange(__int64 t) { return t >= 0 && t <= kCrtTimeMax; }

bool IsLeapYear(uint64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// UTC breakdown of t, which lies in the range: everything is non-negative, so plain unsigned
// divisions serve (this runs on every received timestamp).
void BreakDownUtc(__int64 t, tm* pTm) {
  const uint64_t u = static_cast<uint64_t>(t);
  const uint64_t days = u / 86400;
  const uint64_t secs = u % 86400;
  // Days into a 400-year era of years that begin on March 1.
  const uint64_t z = days + 719468;
  const uint64_t era = z / 146097;
  const uint64_t doe = z - era * 146097;
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from March 1
  const uint64_t mp = (5 * doy + 2) / 153;
  const uint64_t d = doy - (153 * mp + 2) / 5 + 1;
  const uint64_t m = mp < 10 ? mp + 3 : mp - 9;
  const uint64_t y = yoe + era * 400 + (m <= 2);
  *pTm = tm{};
  pTm->tm_year = static_cast<int>(y) - 1900;
  pTm->tm_mon = static_cast<int>(m) - 1;
  pTm->tm_mday = static_cast<int>(d);
  pTm->tm_hour = static_cast<int>(secs / 3600);
  pTm->tm_min = static_cast<int>(secs % 3600 / 60);
  pTm->tm_sec = static_cast<int>(secs % 60);
  pTm->tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  // March 1 is day 59 of a common year, 60 of a leap year.
  pTm->tm_yday = static_cast<int>(doy >= 306 ? doy - 306 : doy + 59 + IsLeapYear(y));
  pTm->tm_isdst = 0;
  pTm->tm_gmtoff = 0;
  pTm->tm_zone = "UTC";
}

void MarkInvalid(tm* pTm) {
  *pTm = tm{};
  pTm->tm_sec = pTm->tm_min = pTm->tm_hour = -1;
  pTm->tm_mday = pTm->tm_mon = pTm->tm_year = -1;
  pTm->tm_wday = pTm->tm_yday = pTm->tm_isdst = -1;
}

// The C runtime reads the zone at its first time call; later reads only through _tzset.
// Each reading starts a new generation, which drops what was learnt of the zone before.
std::atomic<uint32_t> g_iZoneGeneration{0};

void EnsureZoneRead() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    tzset();
    g_iZoneGeneration.fetch_add(1, std::memory_order_release);
  });
}

// The zone's offsets in one year as Windows sees them: the lower offset of the year is
// standard time and the higher one daylight time, whatever the zone data calls them (the
// data for Europe/Dublin calls Irish summer time standard and winter GMT daylight time).
struct CYearOffsets {
  int32_t iStandard;  // seconds east of UTC
  int32_t iDaylight;  // equal to iStandard in a year without daylight saving
};

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 3000;

// Years learnt so far, each packed with the zone generation it belongs to (0: not learnt):
// generation in the top 28 bits, then the two offsets biased by 2^17 in 18 bits each.
std::atomic<uint64_t> g_yearOffsets[kLastYear - kFirstYear + 1];
constexpr uint64_t kOffsetBias = uint64_t{1} << 17;
constexpr uint64_t kOffsetMask = (uint64_t{1} << 18) - 1;
constexpr uint32_t kGenerationMask = (uint32_t{1} << 28) - 1;

// Every day of the year at noon UTC: no zone keeps an offset for less than a day.
CYearOffsets LearnYear(int iYear) {
  const __int64 tFirst = DaysFromCivil(iYear, 1, 1) * kSecondsPerDay + kSecondsPerDay / 2;
  const __int64 tNext = DaysFromCivil(iYear + 1, 1, 1) * kSecondsPerDay;
  long iLow = 0;
  long iHigh = 0;
  bool bAny = false;
  for (__int64 t = tFirst; t < tNext; t += kSecondsPerDay) {
    const time_t tt = static_cast<time_t>(t);
    tm local;
    if (localtime_r(&tt, &local) == nullptr) continue;
    iLow = bAny ? std::min(iLow, local.tm_gmtoff) : local.tm_gmtoff;
    iHigh = bAny ? std::max(iHigh, local.tm_gmtoff) : local.tm_gmtoff;
    bAny = true;
  }
  return CYearOffsets{static_cast<int32_t>(iLow), static_cast<int32_t>(iHigh)};
}

CYearOffsets YearOffsets(int iYear) {
  EnsureZoneRead();
  iYear = std::clamp(iYear, kFirstYear, kLastYear);
  std::atomic<uint64_t>& slot = g_yearOffsets[iYear - kFirstYear];
  const uint32_t iGeneration = g_iZoneGeneration.load(std::memory_order_acquire) & kGenerationMask;
  const uint64_t iPacked = slot.load(std::memory_order_acquire);
  if ((iPacked >> 36) == iGeneration) {
    return CYearOffsets{static_cast<int32_t>(static_cast<int64_t>((iPacked >> 18) & kOffsetMask) -
                                             static_cast<int64_t>(kOffsetBias)),
                        static_cast<int32_t>(static_cast<int64_t>(iPacked & kOffsetMask) -
                                             static_cast<int64_t>(kOffsetBias))};
  }
  const CYearOffsets offsets = LearnYear(iYear);
  // Stored under the generation read before learning: a zone read again meanwhile makes the
  // entry stale at once.
  slot.store(static_cast<uint64_t>(iGeneration) << 36 |
                 (static_cast<uint64_t>(offsets.iStandard + static_cast<int64_t>(kOffsetBias)) &
                  kOffsetMask)
                     << 18 |
                 (static_cast<uint64_t>(offsets.iDaylight + static_cast<int64_t>(kOffsetBias)) &
                  kOffsetMask),
             std::memory_order_release);
  return offsets;
}

// The UTC calendar year of t (any value; the range's ends serve beyond it).
int UtcYear(__int64 t) {
  if (t < 0) return kFirstYear;
  if (t > kCrtTimeMax) return kLastYear;
  tm utc;
  BreakDownUtc(t, &utc);
  return utc.tm_year + 1900;
}

// The local breakdown of t with the daylight flag as Windows sets it.
bool BreakDownLocal(__int64 t, tm* pTm) {
  EnsureZoneRead();
  const time_t tt = static_cast<time_t>(t);
  if (localtime_r(&tt, pTm) == nullptr) return false;
  const CYearOffsets offsets = YearOffsets(UtcYear(t));
  pTm->tm_isdst = offsets.iDaylight != offsets.iStandard && pTm->tm_gmtoff == offsets.iDaylight;
  return true;
}

// The standard offset of this year, seconds west of UTC, as the Windows runtime's _timezone.
long StandardOffsetWest() {
  return -static_cast<long>(YearOffsets(UtcYear(_time64(nullptr))).iStandard);
}

}  // namespace

namespace Base::platform {

__int64 CivilSecondsFromFields(const tm& fields) {
  const __int64 months = fields.tm_mon;
  const __int64 year = static_cast<__int64>(fields.tm_year) + 1900 + FloorDiv(months, 12);
  const __int64 month = months - FloorDiv(months, 12) * 12 + 1;
  const __int64 days = DaysFromCivil(year, month, 1) + fields.tm_mday - 1;
  return days * kSecondsPerDay + static_cast<__int64>(fields.tm_hour) * 3600 +
         static_cast<__int64>(fields.tm_min) * 60 + fields.tm_sec;
}

}  // namespace Base::platform

extern "C" {

__int64 _mkgmtime64(tm* pTm) {
  if (pTm == nullptr) return -1;
  const __int64 t = Base::platform::CivilSecondsFromFields(*pTm);
  if (!InRange(t)) return -1;
  BreakDownUtc(t, pTm);
  return t;
}

__int64 _mktime64(tm* pTm) {
  if (pTm == nullptr) return -1;
  // As the Windows runtime does: the fields as standard time first, then the daylight bias when
  // the caller says summer, or when the caller leaves it open and the zone's rules say summer.
  const __int64 civil = Base::platform::CivilSecondsFromFields(*pTm);
  const CYearOffsets offsets = YearOffsets(UtcYear(civil));
  __int64 t = civil - offsets.iStandard;
  tm local;
  if (!InRange(t) || !BreakDownLocal(t, &local)) return -1;
  if (pTm->tm_isdst > 0 || (pTm->tm_isdst < 0 && local.tm_isdst > 0)) {
    const __int64 dstBias = offsets.iDaylight != offsets.iStandard
                                ? offsets.iDaylight - offsets.iStandard
                                : -kDefaultDstBias;
    t -= dstBias;
    if (!InRange(t) || !BreakDownLocal(t, &local)) return -1;
  }
  *pTm = local;
  return t;
}

int _gmtime64_s(tm* pTm, const __int64* pTime) {
  if (pTm == nullptr) return kEinval;
  if (pTime == nullptr || !InRange(*pTime)) {
    MarkInvalid(pTm);
    return kEinval;
  }
  BreakDownUtc(*pTime, pTm);
  return 0;
}

int _localtime64_s(tm* pTm, const __int64* pTime) {
  if (pTm == nullptr) return kEinval;
  if (pTime == nullptr || !InRange(*pTime)) {
    MarkInvalid(pTm);
    return kEinval;
  }
  if (!BreakDownLocal(*pTime, pTm)) {
    MarkInvalid(pTm);
    return kEinval;
  }
  return 0;
}

tm* _localtime64(const __int64* pTime) {
  thread_local tm s_local;
  return _localtime64_s(&s_local, pTime) == 0 ? &s_local : nullptr;
}

tm* _gmtime64(const __int64* pTime) {
  thread_local tm s_utc;
  return _gmtime64_s(&s_utc, pTime) == 0 ? &s_utc : nullptr;
}

__int64 _time64(__int64* pTime) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  const __int64 now = static_cast<__int64>(ts.tv_sec);
  if (pTime != nullptr) *pTime = now;
  return now;
}

void _tzset() {
  EnsureZoneRead();
  tzset();
  g_iZoneGeneration.fetch_add(1, std::memory_order_release);
}

int _get_timezone(long* pSeconds) {
  if (pSeconds == nullptr) return kEinval;
  *pSeconds = StandardOffsetWest();
  return 0;
}

}  // extern "C"

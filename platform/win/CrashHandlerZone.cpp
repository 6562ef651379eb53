// The local zone's offset at crash time without the C runtime: its _tzset and local time take
// locks that the crashing thread may hold, so the zone is read the way the runtime reads it,
// from the environment block and the system, with kernel calls and arithmetic only.
#include <windows.h>

#include <cstdint>

#include "platform/CrashHandler.h"

namespace Base::platform {

namespace {

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t YearOf(int64_t t) {
  int64_t days = t / kDay - (t % kDay < 0 ? 1 : 0);
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

// The day (1-based) of the n-th Sunday of a month, n = 1 to 4.
int NthSunday(int64_t y, int m, int n) {
  const int64_t first = DaysFromCivil(y, m, 1);
  const int iWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return 1 + (7 - iWeekday) % 7 + 7 * (n - 1);
}

// TZ in the C runtime's form: a name of letters, the hours (":mm" and ":ss" may follow) to add
// to local time to get UTC, and an optional daylight name. False when TZ is not set or empty,
// where the runtime takes the system's zone.
bool ReadTz(int32_t* pWest, bool* pDaylight) {
  char szTz[64];
  const DWORD dwLength = ::GetEnvironmentVariableA("TZ", szTz, sizeof(szTz));
  if (dwLength == 0 || dwLength >= sizeof(szTz)) return false;
  const char* p = szTz;
  for (int i = 0; i < 3 && *p != '\0'; ++i) ++p;  // the runtime takes three letters of name
  int iSign = 1;
  if (*p == '+' || *p == '-') iSign = *p++ == '-' ? -1 : 1;
  int32_t iSeconds = 0;
  for (int iPart = 0, iScale = 3600; iPart < 3; ++iPart, iScale /= 60) {
    int32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    iSeconds += v * iScale;
    if (*p != ':' || iPart == 2) break;
    ++p;
  }
  *pWest = iSign * iSeconds;
  *pDaylight = *p != '\0';
  return true;
}

// Daylight time by the United States' rules: from the second Sunday of March, 2:00 local
// standard time, to the first Sunday of November, 2:00 local daylight time.
bool InUsDaylightTime(int64_t t, int32_t iWest) {
  const int64_t local = t - iWest;
  const int64_t y = YearOf(local);
  const int64_t start = DaysFromCivil(y, 3, NthSunday(y, 3, 2)) * kDay + 2 * 3600;
  const int64_t end = DaysFromCivil(y, 11, NthSunday(y, 11, 1)) * kDay + 3600;
  return local >= start && local < end;
}

// The system's zone: its rules applied to t, as the runtime applies them when TZ is not set.
bool SystemOffsetAt(int64_t t, int32_t* pOffsetEast) {
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
  const int64_t iTicks = (t + 11644473600LL) * 10000000LL;
  FILETIME utcFile = {static_cast<DWORD>(iTicks), static_cast<DWORD>(iTicks >> 32)};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!::FileTimeToSystemTime(&utcFile, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return false;
  }
  FILETIME localFile;
  if (!::SystemTimeToFileTime(&local, &localFile)) return false;
  const int64_t iLocalTicks = (static_cast<int64_t>(localFile.dwHighDateTime) << 32) |
                              static_cast<int64_t>(localFile.dwLowDateTime);
  *pOffsetEast = static_cast<int32_t>((iLocalTicks - iTicks) / 10000000LL);
  return true;
}

}  // namespace

bool SafeLocalOffsetAt(int64_t t, int32_t* pOffsetEast) {
  int32_t iWest = 0;
  bool bDaylight = false;
  if (!ReadTz(&iWest, &bDaylight)) return SystemOffsetAt(t, pOffsetEast);
  *pOffsetEast = -iWest + (bDaylight && InUsDaylightTime(t, iWest) ? 3600 : 0);
  return true;
}

}  // namespace Base::platform

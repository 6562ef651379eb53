// The local zone's offset at crash time without the C runtime: its _tzset and local time take
// locks that the crashing thread may hold, so the zone is read the way the runtime reads it,
// from the environment block and the system, with kernel calls and arithmetic only.
#include <windows.h>

#include <cstdint>
#include <ctime>

#include "platform/CrashHandler.h"
#include "platform/CrtTime.h"

namespace Base::platform {

namespace {

constexpr int64_t kDay = 86400;
// Seconds between 1601-01-01 and 1970-01-01, and file-time ticks per second.
constexpr int64_t kFileTimeEpochSeconds = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

// Seconds since the epoch of a civil date and hour (month 1 to 12), read as UTC.
int64_t CivilSeconds(int y, int m, int d, int iHour) {
  tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = m - 1;
  fields.tm_mday = d;
  fields.tm_hour = iHour;
  return CivilSecondsFromFields(fields);
}

// The day (1-based) of the n-th Sunday of a month.
int NthSunday(int y, int m, int n) {
  const int64_t iFirstDay = CivilSeconds(y, m, 1, 0) / kDay;
  const int iWeekday = static_cast<int>((iFirstDay % 7 + 7 + 4) % 7);  // 1970-01-01: a Thursday
  return 1 + (7 - iWeekday) % 7 + 7 * (n - 1);
}

// The system's broken-down form of t (UTC).
bool ToSystemTime(int64_t t, SYSTEMTIME* pOut) {
  const int64_t iTicks = (t + kFileTimeEpochSeconds) * kTicksPerSecond;
  const FILETIME file = {static_cast<DWORD>(iTicks), static_cast<DWORD>(iTicks >> 32)};
  return ::FileTimeToSystemTime(&file, pOut) != FALSE;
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
  SYSTEMTIME fields;
  if (!ToSystemTime(local, &fields)) return false;
  const int y = fields.wYear;
  const int64_t start = CivilSeconds(y, 3, NthSunday(y, 3, 2), 2);
  const int64_t end = CivilSeconds(y, 11, NthSunday(y, 11, 1), 1);
  return local >= start && local < end;
}

// The system's zone: its rules applied to t, as the runtime applies them when TZ is not set.
bool SystemOffsetAt(int64_t t, int32_t* pOffsetEast) {
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!ToSystemTime(t, &utc) || !::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return false;
  }
  const int64_t localSeconds = CivilSeconds(local.wYear, local.wMonth, local.wDay, local.wHour) +
                               local.wMinute * 60 + local.wSecond;
  *pOffsetEast = static_cast<int32_t>(localSeconds - t);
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

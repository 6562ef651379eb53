// Fixed-format date-time texts: readers by sscanf pattern, writers by strftime.
#include <cstdlib>

#include "Base/TimeUtil.h"
#include "Time/TimeUtilDetails.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"

namespace Base::details {

int64_t LocalStandardTime(tm fields) {
  fields.tm_isdst = 0;
  return _mktime64(&fields);
}

bool LocalZoneCorrection(int64_t& iCorrection) {
  const __int64 now = _time64(nullptr);
  const tm* pUtc = _gmtime64(&now);
  if (pUtc == nullptr) return false;
  iCorrection = now - LocalStandardTime(*pUtc);
  return true;
}

}  // namespace Base::details

namespace Base::TimeUtil {
namespace {

using details::LocalStandardTime;
using details::WrapSub;

constexpr const char kDatetimePattern[] = "%d-%d-%d %d:%d:%d";

// Reads the six date-time fields of a pattern into a zeroed tm and reduces year and month;
// false when no field was stored.
bool ReadDatetime(const std::string& strText, const char* pszPattern, tm& fields) {
  fields = tm{};
  const int iRead = TILO_Sscanf_s(strText.c_str(), pszPattern, &fields.tm_year, &fields.tm_mon,
                                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
  if (iRead <= 0) return false;
  fields.tm_year = WrapSub(fields.tm_year, 1900);
  fields.tm_mon = WrapSub(fields.tm_mon, 1);
  return true;
}

// "%d-%d-%dT%d:%d:%d.%d" into a zeroed tm as the text has them (full year, month 1..12) and
// the fraction's digits; false when no field was stored.
bool ReadIsoDatetime(const std::string& strText, tm& fields, int& iFraction) {
  fields = tm{};
  return TILO_Sscanf_s(strText.c_str(), "%d-%d-%dT%d:%d:%d.%d", &fields.tm_year, &fields.tm_mon,
                       &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec,
                       &iFraction) > 0;
}

// A UTC text's fields as local standard time, corrected by the zone's standard offset, less
// iOffset. -1 when nothing reads or the time is not representable, 0 when there is no
// correction.
__int64 ReadCorrected(const std::string& strText, const char* pszPattern, int iOffset) {
  tm fields;
  if (!ReadDatetime(strText, pszPattern, fields)) return -1;
  int64_t iCorrection = 0;
  if (!details::LocalZoneCorrection(iCorrection)) return 0;
  // An unrepresentable time stays a failure: corrected, its -1 would pass for a valid instant.
  const __int64 tLocal = LocalStandardTime(fields);
  if (tLocal == -1) return -1;
  return tLocal + iCorrection - iOffset;
}

// strftime of a breakdown into a zero-filled buffer of N bytes.
template <size_t N>
std::string Format(const char* pszPattern, const tm& fields) {
  char buffer[N] = {};
  const size_t iLength = std::strftime(buffer, N, pszPattern, &fields);
  return std::string(buffer, iLength);
}

template <size_t N>
std::string FormatLocal(__int64 tTime, const char* pszPattern, const char* pszFallback) {
  if (tTime < 0) return pszFallback;
  _tzset();
  tm local;
  // Past the year 3000 there is no breakdown; the fallback is the only honest answer.
  if (_localtime64_s(&local, &tTime) != 0) return pszFallback;
  return Format<N>(pszPattern, local);
}

template <size_t N>
std::string FormatUtc(__int64 tTime, const char* pszPattern, const char* pszFallback) {
  if (tTime < 0) return pszFallback;
  tm utc;
  if (_gmtime64_s(&utc, &tTime) != 0) return pszFallback;
  return Format<N>(pszPattern, utc);
}

}  // namespace

__int64 StrDatetime2TimeT(const std::string& strDatetime) {
  tm fields;
  if (!ReadDatetime(strDatetime, kDatetimePattern, fields)) return -1;
  return LocalStandardTime(fields);
}

std::string TimeT2StrDatetime(__int64 tTime) {
  return FormatLocal<20>(tTime, "%Y-%m-%d %H:%M:%S", "0000-00-00 00:00:00");
}

std::string TimeT2StrShortDatetime(__int64 tTime) {
  return FormatLocal<15>(tTime, "%Y%m%d%H%M%S", "00000000000000");
}

__int64 StrTime2TimeT(const std::string& strTime) {
  tm fields{};
  if (TILO_Sscanf_s(strTime.c_str(), "%02d:%02d:%02d", &fields.tm_hour, &fields.tm_min,
                    &fields.tm_sec) <= 0) {
    return -1;
  }
  // A fixed date, so that two times of day differ by their difference.
  fields.tm_year = 70;
  fields.tm_mon = 0;
  fields.tm_mday = 4;
  return LocalStandardTime(fields);
}

std::string TimeT2StrTime(__int64 tTime) { return FormatLocal<20>(tTime, "%H:%M:%S", "00:00:00"); }

std::string TimeT2StrDate(__int64 tTime) {
  return FormatLocal<20>(tTime, "%Y-%m-%d", "0000-00-00");
}

__int64 StrUTCDatetime2TimeT(const std::string& strDatetime) {
  return ReadCorrected(strDatetime, "%d-%d-%dT%d:%d:%dZ", 0);
}

std::string TimeT2StrUTCDatetime(__int64 tTime) {
  return FormatUtc<21>(tTime, "%Y-%m-%dT%H:%M:%SZ", "0000-00-00T00:00:00Z");
}

__int64 StrUTCTimeStamp2TimeT(const std::string& strTimeStamp) {
  return ReadCorrected(strTimeStamp, kDatetimePattern, 0);
}

std::string TimeT2StrUTCTimeStamp(__int64 tTime) {
  return FormatUtc<20>(tTime, "%Y-%m-%d %H:%M:%S", "0000-00-00 00:00:00");
}

__int64 LocalTime2TimeT(const std::string& strLocalTime, int iOffset) {
  return ReadCorrected(strLocalTime, kDatetimePattern, iOffset);
}

bool TimeT2LocalTime(std::string& strLocalTime, int& iOffset, __int64 tTime) {
  if (tTime < 0) return false;
  _tzset();
  tm local;
  if (_localtime64_s(&local, &tTime) != 0) return false;
  const std::string strText = Format<26>("%Y-%m-%d %H:%M:%S", local);
  tm utc;
  if (_gmtime64_s(&utc, &tTime) != 0) return false;
  // The difference of the two breakdowns read alike. Converting each through _mktime64 gives
  // the same difference, except within a day of the range's ends, where one side fails as -1
  // and the offset comes out as nonsense (1 for t = 0 at UTC+08:00).
  iOffset = static_cast<int>(platform::CivilSecondsFromFields(local) -
                             platform::CivilSecondsFromFields(utc));
  strLocalTime = strText;
  return true;
}

std::string TimeDifference2Str(int iSeconds) {
  const int64_t iMagnitude = std::llabs(static_cast<int64_t>(iSeconds));
  const int iHours = static_cast<int>(iMagnitude / 3600);
  const int iMinutes = static_cast<int>(iMagnitude % 3600 / 60);
  char buffer[7] = {};
  TILO_Sprintf_s(buffer, sizeof(buffer), iSeconds >= 0 ? "+%02d:%02d" : "-%02d:%02d", iHours,
                 iMinutes);
  return buffer;
}

__int64 ISODatetime2TimeT(const std::string& strDatetime) {
  tm fields;
  int iFraction = 0;
  if (!ReadIsoDatetime(strDatetime, fields, iFraction)) return -1;
  if (fields.tm_year != 0) fields.tm_year = WrapSub(fields.tm_year, 1900);
  if (fields.tm_mon != 0) fields.tm_mon = WrapSub(fields.tm_mon, 1);
  return LocalStandardTime(fields);
}

__int64 ISODatetime2TimeTEx(const std::string& strDatetime) {
  tm fields;
  int iMillisecond = 0;
  if (!ReadIsoDatetime(strDatetime, fields, iMillisecond)) return -1;
  if (fields.tm_year <= 0) return 0;
  fields.tm_year = WrapSub(fields.tm_year, 1900);
  fields.tm_mon = WrapSub(fields.tm_mon, 1);
  const __int64 tSeconds = LocalStandardTime(fields);
  if (tSeconds == -1) return -1;
  return tSeconds * 1000 + iMillisecond;
}

}  // namespace Base::TimeUtil

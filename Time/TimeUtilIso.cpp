// ISO 8601 texts with offsets from UTC, and the local zone's offset.
#include <cstring>
#include <sstream>

#include "Base/TimeUtil.h"
#include "Time/TimeUtilDetails.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"

namespace Base::TimeUtil {
namespace {

using details::ScanDecimals;
using details::WrapAdd;
using details::WrapMul;
using details::WrapSub;

void SpacesToT(std::string& strText) {
  for (size_t i = strText.find(' '); i != std::string::npos; i = strText.find(' ', i + 1)) {
    strText[i] = 'T';
  }
}

// Offset in seconds of a signed (hours, minutes) pair, formed in 32 bits.
int OffsetSeconds(int iHours, int iMinutes) {
  return WrapAdd(WrapMul(iHours, 3600), WrapMul(iMinutes, 60));
}

// "+hh:mm" / "-hh:mm" in seconds; a text without a leading sign is +00:00, and the numbers are
// read as far as they go.
int ZoneTextSeconds(const std::string& strZone) {
  if (strZone.empty() || (strZone[0] != '+' && strZone[0] != '-')) return 0;
  int iHours = 0;
  int iMinutes = 0;
  TILO_Sscanf_s(strZone.c_str() + 1, "%d:%d", &iHours, &iMinutes);
  const int iSeconds = OffsetSeconds(iHours, iMinutes);
  return strZone[0] == '-' ? WrapSub(0, iSeconds) : iSeconds;
}

// Stream extraction of a decimal int: 0 when the piece does not start with a number.
int StreamDecimal(const std::string& strPiece) {
  std::istringstream stream(strPiece);
  int iValue = 0;
  stream >> iValue;
  return iValue;
}

// ISOGetTmTimeZone on a text held by the caller, so ISOTimeToTimeT reads without a copy.
bool ReadIsoWithZone(int& iHour, int& iMinute, tm& tmTime, int& iMillisecond,
                     const std::string& strTime) {
  enum EOffset { kAsRead, kNegated, kZero };
  struct CRow {
    const char* pszPattern;
    EOffset eOffset;
  };
  // The first row whose condition holds: "+" anywhere, else "Z" anywhere, else "-" where a
  // "-hh:mm" offset would start in a text of exactly that length, else no offset.
  static constexpr CRow kWhole[] = {{"%d-%d-%dT%d:%d:%d+%d:%d", kAsRead},
                                    {"%d-%d-%dT%d:%d:%dZ", kZero},
                                    {"%d-%d-%dT%d:%d:%d-%d:%d", kNegated},
                                    {"%d-%d-%dT%d:%d:%d", kZero}};
  static constexpr CRow kFraction[] = {{"%d-%d-%dT%d:%d:%d.%d+%d:%d", kAsRead},
                                       {"%d-%d-%dT%d:%d:%d.%dZ", kZero},
                                       {"%d-%d-%dT%d:%d:%d.%d-%d:%d", kNegated},
                                       {"%d-%d-%dT%d:%d:%d.%d", kZero}};
  const char* pszText = strTime.c_str();
  const size_t iLength = std::strlen(pszText);
  const bool bFraction = strTime.find('.') != std::string::npos;
  const size_t iSignAt = bFraction ? 23 : 19;
  size_t iRow = 3;
  if (strTime.find('+') != std::string::npos) {
    iRow = 0;
  } else if (strTime.find('Z') != std::string::npos) {
    iRow = 1;
  } else if (iLength == iSignAt + 6 && pszText[iSignAt] == '-') {
    iRow = 2;
  }
  const CRow& row = bFraction ? kFraction[iRow] : kWhole[iRow];
  if (!bFraction) iMillisecond = 0;
  // The pattern decides how many of these it fills; without a fraction the milliseconds are
  // skipped.
  int* const pFields[] = {&tmTime.tm_year,
                          &tmTime.tm_mon,
                          &tmTime.tm_mday,
                          &tmTime.tm_hour,
                          &tmTime.tm_min,
                          &tmTime.tm_sec,
                          bFraction ? &iMillisecond : &iHour,
                          bFraction ? &iHour : &iMinute,
                          &iMinute};
  if (ScanDecimals(pszText, row.pszPattern, pFields, bFraction ? 9 : 8) <= 0) return false;
  if (row.eOffset == kZero) {
    iHour = 0;
    iMinute = 0;
  } else if (row.eOffset == kNegated) {
    iHour = WrapSub(0, iHour);
    iMinute = WrapSub(0, iMinute);
  }
  return true;
}

}  // namespace

std::string GetTimeZone() {
  const __int64 now = _time64(nullptr);
  tm local;
  _localtime64_s(&local, &now);
  long iWest = 0;
  _get_timezone(&iWest);
  const long iEast = local.tm_isdst > 0 ? 3600 - iWest : -iWest;
  return TimeDifference2Str(static_cast<int>(iEast));
}

std::string TimeT2LocalTimeStrISO(__int64 tTime) {
  std::string strText;
  int iOffset = 0;
  if (!TimeT2LocalTime(strText, iOffset, tTime)) return "0000-00-00T00:00:00Z";
  SpacesToT(strText);
  return strText + TimeDifference2Str(iOffset);
}

std::string LocalTime2TimeStrISO(const std::string& strLocalTime, int iOffset) {
  _tzset();
  std::string strText = strLocalTime;
  SpacesToT(strText);
  return strText + TimeDifference2Str(iOffset);
}

bool ISOGetTmTimeZone(int& iHour, int& iMinute, tm& tmTime, int& iMillisecond,
                      std::string strTime) {
  return ReadIsoWithZone(iHour, iMinute, tmTime, iMillisecond, strTime);
}

__int64 ISOTimeToTimeT(const std::string& strTime) {
  tm fields;
  __tilo_safec_errno_t = TILO_Memset_s(&fields, sizeof(fields), 0, sizeof(fields));
  if (__tilo_safec_errno_t != 0) {
    __tilo_safec_error_handle(__FILE__, 1165, "Base::TimeUtil::ISOTimeToTimeT", "TILO_MEMSET_S",
                              __tilo_safec_errno_t);
  }
  int iHour = 0;
  int iMinute = 0;
  int iMillisecond = 0;
  if (!ReadIsoWithZone(iHour, iMinute, fields, iMillisecond, strTime)) return -1;
  fields.tm_year = WrapSub(fields.tm_year, 1900);
  fields.tm_mon = WrapSub(fields.tm_mon, 1);
  fields.tm_isdst = 0;
  const __int64 tUtc = _mkgmtime64(&fields);
  // Shifted by the offset, the -1 of an unrepresentable time would read as a valid instant.
  if (tUtc == -1) return -1;
  return (tUtc - WrapMul(iHour, 3600) - WrapMul(iMinute, 60)) * 1000 + iMillisecond;
}

bool TimeTtoLocalTime(std::string& strTime, int& iHour, int& iMinute,
                      const __int64& iMilliseconds) {
  const __int64 tSeconds = iMilliseconds / 1000 + WrapMul(iHour, 3600) + WrapMul(iMinute, 60);
  const int iRemainder = static_cast<int>(iMilliseconds % 1000);
  _tzset();
  tm utc;
  if (_gmtime64_s(&utc, &tSeconds) != 0) return false;
  char buffer[32] = {};
  TILO_Sprintf_s(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, iRemainder);
  strTime = buffer;
  if (iHour == 0 && iMinute == 0) return true;
  strTime += TimeDifference2Str(OffsetSeconds(iHour, iMinute));
  return true;
}

std::string TimeTtoDeviceISOTime(const std::string& strZone, const __int64& iMilliseconds,
                                 int iLocalClock) {
  if (iMilliseconds < 0 || strZone.empty()) return "1970-01-01T00:00:00+00:00";
  const int iSign = strZone[0] == '+' ? 1 : -1;
  const size_t iColon = strZone.find(':');
  // Hours run from position 1 to the colon; a colon in front leaves them empty.
  const std::string strHours = iColon == 0 ? std::string() : strZone.substr(1, iColon - 1);
  const std::string strMinutes = iColon == std::string::npos ? strZone : strZone.substr(iColon + 1);
  int iHours = WrapMul(StreamDecimal(strHours), iSign);
  int iMinutes = WrapMul(StreamDecimal(strMinutes), iSign);
  if (iLocalClock == 0) {
    std::string strTime;
    TimeTtoLocalTime(strTime, iHours, iMinutes, iMilliseconds);
    return strTime;
  }
  _tzset();
  const __int64 tSeconds = iMilliseconds / 1000;
  tm local;
  if (_localtime64_s(&local, &tSeconds) != 0) return std::string();
  char buffer[32] = {};
  TILO_Sprintf_s(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int>(iMilliseconds % 1000), strZone.c_str());
  return buffer;
}

__int64 UTCToTimezoneTimestamp(__int64 tTime, std::string strZone) {
  const int iLocal = ZoneTextSeconds(GetTimeZone());
  const int iShift = WrapSub(ZoneTextSeconds(strZone), iLocal);
  return static_cast<__int64>(static_cast<uint64_t>(tTime) + static_cast<uint64_t>(iShift));
}

}  // namespace Base::TimeUtil

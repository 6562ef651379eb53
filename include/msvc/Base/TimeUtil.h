// Time conversions (header-only, over the C interface; see Base/HostBridge.h): the functions of
// the library's own Base/TimeUtil.h, with its rules, zones and ranges.
#pragma once

#include <ctime>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Records.h"
#include "Base/c/Time.h"

namespace Base {
inline namespace host_v1 {
namespace TimeUtil {
namespace host {

template <typename F>
__int64 Number(const std::string& text, F fn) {
  int64_t iOut = -1;
  Base::host::ThrowIfNoMemory(fn(text.c_str(), &iOut));
  return iOut;
}

template <typename F>
std::string Text(__int64 t, F fn) {
  return Base::host::FetchText([&](char* pOut, size_t iCapacity, size_t* pRequired) {
    return fn(t, pOut, iCapacity, pRequired);
  });
}

}  // namespace host

// ---- Fixed-format texts ----
inline __int64 StrDatetime2TimeT(const std::string& s) {
  return host::Number(s, &base_time_StrDatetime2TimeT);
}
inline std::string TimeT2StrDatetime(__int64 t) {
  return host::Text(t, &base_time_TimeT2StrDatetime);
}
inline std::string TimeT2StrShortDatetime(__int64 t) {
  return host::Text(t, &base_time_TimeT2StrShortDatetime);
}
inline __int64 StrTime2TimeT(const std::string& s) {
  return host::Number(s, &base_time_StrTime2TimeT);
}
inline std::string TimeT2StrTime(__int64 t) { return host::Text(t, &base_time_TimeT2StrTime); }
inline std::string TimeT2StrDate(__int64 t) { return host::Text(t, &base_time_TimeT2StrDate); }
inline __int64 StrUTCDatetime2TimeT(const std::string& s) {
  return host::Number(s, &base_time_StrUTCDatetime2TimeT);
}
inline std::string TimeT2StrUTCDatetime(__int64 t) {
  return host::Text(t, &base_time_TimeT2StrUTCDatetime);
}
inline __int64 StrUTCTimeStamp2TimeT(const std::string& s) {
  return host::Number(s, &base_time_StrUTCTimeStamp2TimeT);
}
inline std::string TimeT2StrUTCTimeStamp(__int64 t) {
  return host::Text(t, &base_time_TimeT2StrUTCTimeStamp);
}
inline __int64 LocalTime2TimeT(const std::string& s, int iOffset) {
  int64_t iOut = -1;
  Base::host::ThrowIfNoMemory(base_time_LocalTime2TimeT(s.c_str(), iOffset, &iOut));
  return iOut;
}
inline bool TimeT2LocalTime(std::string& strLocalTime, int& iOffset, __int64 tTime) {
  int32_t iOut = 0;
  std::string text;
  if (Base::host::FetchTextInto(text, [&](char* pOut, size_t iCapacity, size_t* pRequired) {
        return base_time_TimeT2LocalTime(tTime, &iOut, pOut, iCapacity, pRequired);
      }) != BASE_OK) {
    return false;
  }
  strLocalTime = std::move(text);
  iOffset = iOut;
  return true;
}
inline std::string TimeDifference2Str(int iSeconds) {
  return host::Text(iSeconds, [](__int64 s, char* p, size_t n, size_t* r) {
    return base_time_TimeDifference2Str(static_cast<int32_t>(s), p, n, r);
  });
}
inline __int64 ISODatetime2TimeT(const std::string& s) {
  return host::Number(s, &base_time_ISODatetime2TimeT);
}
inline __int64 ISODatetime2TimeTEx(const std::string& s) {
  return host::Number(s, &base_time_ISODatetime2TimeTEx);
}

// ---- Device and system records ----
namespace host {
// The record fn(t) fills; the seconds fn gives for a record.
template <typename F>
base_date_time RecordOf(__int64 t, F fn) {
  base_date_time record{};
  fn(t, &record);
  return record;
}
template <typename F>
__int64 SecondsOf(const LINKDEV_TIME& dvrTime, F fn) {
  const base_date_time record = crecords::FromDvr(dvrTime);
  int64_t iOut = -1;
  fn(&record, &iOut);
  return iOut;
}
}  // namespace host

inline LINKDEV_TIME TimeT2DVRTime(__int64 t) {
  return crecords::ToDvr(host::RecordOf(t, &base_time_TimeT2DVRTime));
}
inline __int64 DVRTime2TimeT(const LINKDEV_TIME& dvrTime) {
  return host::SecondsOf(dvrTime, &base_time_DVRTime2TimeT);
}
inline LINKDEV_TIME TimeT2UTCDVRTime(__int64 t) {
  return crecords::ToDvr(host::RecordOf(t, &base_time_TimeT2UTCDVRTime));
}
inline __int64 UTCDVRTime2TimeT(const LINKDEV_TIME& dvrTime) {
  return host::SecondsOf(dvrTime, &base_time_UTCDVRTime2TimeT);
}
inline __int64 GotoDay(int iDays) {
  int64_t iOut = 0;
  base_time_GotoDay(iDays, &iOut);
  return iOut;
}
inline MAKO_SYSTEM_TIME tTimeT2SystemTime(__int64 t) {
  return crecords::ToSystem(host::RecordOf(t, &base_time_tTimeT2SystemTime));
}
inline MAKO_SYSTEM_TIME Time2System(__int64 iMilliseconds) {
  return crecords::ToSystem(host::RecordOf(iMilliseconds, &base_time_Time2System));
}
inline __int64 RendoTotTime(unsigned long ulTime) {
  int64_t iOut = 0;
  base_time_RendoTotTime(static_cast<uint32_t>(ulTime), &iOut);
  return iOut;
}

// ---- ISO 8601 with offsets ----
inline std::string GetTimeZone() { return Base::host::FetchText(&base_time_GetTimeZone); }
inline std::string TimeT2LocalTimeStrISO(__int64 t) {
  return host::Text(t, &base_time_TimeT2LocalTimeStrISO);
}
inline std::string LocalTime2TimeStrISO(const std::string& strLocalTime, int iOffset) {
  return Base::host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_time_LocalTime2TimeStrISO(strLocalTime.c_str(), iOffset, p, n, r);
  });
}
inline bool ISOGetTmTimeZone(int& iHour, int& iMinute, tm& tmTime, int& iMillisecond,
                             std::string strTime) {
  int32_t iH = iHour, iM = iMinute, iMs = iMillisecond;
  base_tm cTm = crecords::FromTm(tmTime);
  const base_result iResult = base_time_ISOGetTmTimeZone(strTime.c_str(), &iH, &iM, &cTm, &iMs);
  Base::host::ThrowIfNoMemory(iResult);
  iHour = iH;
  iMinute = iM;
  iMillisecond = iMs;
  crecords::ToTm(cTm, tmTime);
  return iResult == BASE_OK;
}
inline __int64 ISOTimeToTimeT(const std::string& s) {
  return host::Number(s, &base_time_ISOTimeToTimeT);
}
inline bool TimeTtoLocalTime(std::string& strTime, int& iHour, int& iMinute,
                             const __int64& iMilliseconds) {
  std::string text;
  if (Base::host::FetchTextInto(text, [&](char* p, size_t n, size_t* r) {
        return base_time_TimeTtoLocalTime(iMilliseconds, iHour, iMinute, p, n, r);
      }) != BASE_OK) {
    return false;
  }
  strTime = std::move(text);
  return true;
}
inline std::string TimeTtoDeviceISOTime(const std::string& strZone, const __int64& iMilliseconds,
                                        int iLocalClock) {
  return Base::host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_time_TimeTtoDeviceISOTime(strZone.c_str(), iMilliseconds, iLocalClock, p, n, r);
  });
}
inline __int64 UTCToTimezoneTimestamp(__int64 tTime, std::string strZone) {
  int64_t iOut = 0;
  Base::host::ThrowIfNoMemory(base_time_UTCToTimezoneTimestamp(tTime, strZone.c_str(), &iOut));
  return iOut;
}

// ---- ISO 8601 layouts by type code ----
inline int GetTimeType(std::string strTime, std::string& strZone) {
  int32_t iType = -1;
  std::string zone;
  Base::host::FetchTextInto(zone, [&](char* p, size_t n, size_t* r) {
    return base_time_GetTimeType(strTime.c_str(), &iType, p, n, r);
  });
  if (iType != -1) strZone = std::move(zone);
  return iType;
}
inline void StringToTime(std::string strTime, tm& tmTime, int& iMillisecond, std::string& strZone) {
  base_tm cTm = crecords::FromTm(tmTime);
  int32_t iMs = iMillisecond;
  const base_tm cStart = cTm;
  const int32_t iStartMs = iMs;
  // The call is made again for a long zone text, from the same starting values.
  strZone = Base::host::FetchText([&](char* p, size_t n, size_t* r) {
    cTm = cStart;
    iMs = iStartMs;
    return base_time_StringToTime(strTime.c_str(), &cTm, &iMs, strZone.c_str(), p, n, r);
  });
  crecords::ToTm(cTm, tmTime);
  iMillisecond = iMs;
}
inline __int64 String2Time(std::string strTime) {
  return host::Number(strTime, &base_time_String2Time);
}
inline std::string Time2String(__int64 iMilliseconds, int iType, std::string strZone) {
  return Base::host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_time_Time2String(iMilliseconds, iType, strZone.c_str(), p, n, r);
  });
}
inline std::string String2String(std::string strTime, int iType, std::string strZone) {
  return Base::host::FetchText([&](char* p, size_t n, size_t* r) {
    return base_time_String2String(strTime.c_str(), iType, strZone.c_str(), p, n, r);
  });
}
inline std::string String2UTC(std::string strTime) {
  return Base::host::FetchText(
      [&](char* p, size_t n, size_t* r) { return base_time_String2UTC(strTime.c_str(), p, n, r); });
}

}  // namespace TimeUtil
}  // namespace host_v1
}  // namespace Base

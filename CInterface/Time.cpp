// Time conversions behind the C interface: each entry converts its arguments and calls the
// TimeUtil function of the same name.
#include <ctime>
#include <string>

#include "Base/TimeUtil.h"
#include "Base/c/Time.h"
#include "Base/c/Records.h"
#include "CInterface/Guard.h"

namespace TU = Base::TimeUtil;
using Base::capi::FillText;
using Base::capi::Guarded;
using namespace Base::crecords;

namespace {

template <typename F>
base_result NumberOut(const char* pszText, int64_t* pOut, F fn) {
  if (pszText == nullptr || pOut == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pOut = fn(std::string(pszText));
    return BASE_OK;
  });
}

template <typename F>
base_result TextOut(char* pOut, size_t iCapacity, size_t* pRequired, F fn) {
  return Guarded([&] { return FillText(std::string(fn()), pOut, iCapacity, pRequired); });
}

const char* OrEmpty(const char* pszText) { return pszText == nullptr ? "" : pszText; }

}  // namespace

#define BASE_TIME_TEXT_IN_NUMBER_OUT(Name)                                             \
  base_result BASE_CALL base_time_##Name(const char* pszText, int64_t* pOut) {         \
    return NumberOut(pszText, pOut, [](const std::string& s) { return TU::Name(s); }); \
  }
#define BASE_TIME_NUMBER_IN_TEXT_OUT(Name)                                        \
  base_result BASE_CALL base_time_##Name(int64_t t, char* pOut, size_t iCapacity, \
                                         size_t* pRequired) {                     \
    return TextOut(pOut, iCapacity, pRequired, [&] { return TU::Name(t); });      \
  }

extern "C" {

BASE_TIME_TEXT_IN_NUMBER_OUT(StrDatetime2TimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(StrTime2TimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(StrUTCDatetime2TimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(StrUTCTimeStamp2TimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(ISODatetime2TimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(ISODatetime2TimeTEx)
BASE_TIME_TEXT_IN_NUMBER_OUT(ISOTimeToTimeT)
BASE_TIME_TEXT_IN_NUMBER_OUT(String2Time)

BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrDatetime)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrShortDatetime)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrTime)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrDate)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrUTCDatetime)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2StrUTCTimeStamp)
BASE_TIME_NUMBER_IN_TEXT_OUT(TimeT2LocalTimeStrISO)

base_result BASE_CALL base_time_LocalTime2TimeT(const char* pszText, int32_t offset,
                                                int64_t* pOut) {
  return NumberOut(pszText, pOut,
                   [&](const std::string& s) { return TU::LocalTime2TimeT(s, offset); });
}

base_result BASE_CALL base_time_UTCToTimezoneTimestamp(int64_t t, const char* pszZone,
                                                       int64_t* pOut) {
  return NumberOut(pszZone, pOut,
                   [&](const std::string& zone) { return TU::UTCToTimezoneTimestamp(t, zone); });
}

base_result BASE_CALL base_time_TimeDifference2Str(int32_t seconds, char* pOut, size_t iCapacity,
                                                   size_t* pRequired) {
  return TextOut(pOut, iCapacity, pRequired, [&] { return TU::TimeDifference2Str(seconds); });
}

base_result BASE_CALL base_time_GetTimeZone(char* pOut, size_t iCapacity, size_t* pRequired) {
  return TextOut(pOut, iCapacity, pRequired, [] { return TU::GetTimeZone(); });
}

base_result BASE_CALL base_time_LocalTime2TimeStrISO(const char* pszText, int32_t offset,
                                                     char* pOut, size_t iCapacity,
                                                     size_t* pRequired) {
  if (pszText == nullptr) return BASE_E_INVALID_ARG;
  return TextOut(pOut, iCapacity, pRequired,
                 [&] { return TU::LocalTime2TimeStrISO(pszText, offset); });
}

base_result BASE_CALL base_time_TimeTtoDeviceISOTime(const char* pszZone, int64_t milliseconds,
                                                     int32_t localClock, char* pOut,
                                                     size_t iCapacity, size_t* pRequired) {
  if (pszZone == nullptr) return BASE_E_INVALID_ARG;
  return TextOut(pOut, iCapacity, pRequired, [&] {
    const __int64 iMilliseconds = milliseconds;
    return TU::TimeTtoDeviceISOTime(pszZone, iMilliseconds, localClock);
  });
}

base_result BASE_CALL base_time_Time2String(int64_t milliseconds, int32_t type, const char* pszZone,
                                            char* pOut, size_t iCapacity, size_t* pRequired) {
  return TextOut(pOut, iCapacity, pRequired,
                 [&] { return TU::Time2String(milliseconds, type, OrEmpty(pszZone)); });
}

base_result BASE_CALL base_time_String2String(const char* pszText, int32_t type,
                                              const char* pszZone, char* pOut, size_t iCapacity,
                                              size_t* pRequired) {
  if (pszText == nullptr) return BASE_E_INVALID_ARG;
  return TextOut(pOut, iCapacity, pRequired,
                 [&] { return TU::String2String(pszText, type, OrEmpty(pszZone)); });
}

base_result BASE_CALL base_time_String2UTC(const char* pszText, char* pOut, size_t iCapacity,
                                           size_t* pRequired) {
  if (pszText == nullptr) return BASE_E_INVALID_ARG;
  return TextOut(pOut, iCapacity, pRequired, [&] { return TU::String2UTC(pszText); });
}

base_result BASE_CALL base_time_TimeT2LocalTime(int64_t t, int32_t* pOffset, char* pOut,
                                                size_t iCapacity, size_t* pRequired) {
  if (pOffset == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string text;
    int iOffset = 0;
    if (!TU::TimeT2LocalTime(text, iOffset, t)) return BASE_E_FAILED;
    const base_result iResult = FillText(text, pOut, iCapacity, pRequired);
    if (iResult == BASE_OK) *pOffset = iOffset;
    return iResult;
  });
}

base_result BASE_CALL base_time_TimeTtoLocalTime(int64_t milliseconds, int32_t hour, int32_t minute,
                                                 char* pOut, size_t iCapacity, size_t* pRequired) {
  return Guarded([&] {
    std::string text;
    int iHour = hour;
    int iMinute = minute;
    const __int64 iMilliseconds = milliseconds;
    if (!TU::TimeTtoLocalTime(text, iHour, iMinute, iMilliseconds)) return BASE_E_FAILED;
    return FillText(text, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_time_ISOGetTmTimeZone(const char* pszText, int32_t* pHour,
                                                 int32_t* pMinute, base_tm* pTm,
                                                 int32_t* pMillisecond) {
  if (pszText == nullptr || pHour == nullptr || pMinute == nullptr || pTm == nullptr ||
      pMillisecond == nullptr) {
    return BASE_E_INVALID_ARG;
  }
  return Guarded([&] {
    int iHour = *pHour;
    int iMinute = *pMinute;
    int iMillisecond = *pMillisecond;
    tm tmTime{};
    ToTm(*pTm, tmTime);
    const bool bRead = TU::ISOGetTmTimeZone(iHour, iMinute, tmTime, iMillisecond, pszText);
    *pHour = iHour;
    *pMinute = iMinute;
    *pMillisecond = iMillisecond;
    *pTm = FromTm(tmTime);
    return bRead ? BASE_OK : BASE_E_FAILED;
  });
}

base_result BASE_CALL base_time_GetTimeType(const char* pszText, int32_t* pType, char* pOut,
                                            size_t iCapacity, size_t* pRequired) {
  if (pszText == nullptr || pType == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string zone;
    const int iType = TU::GetTimeType(pszText, zone);
    *pType = iType;
    if (iType == -1) return BASE_OK;
    return FillText(zone, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_time_StringToTime(const char* pszText, base_tm* pTm,
                                             int32_t* pMillisecond, const char* pszZoneIn,
                                             char* pOut, size_t iCapacity, size_t* pRequired) {
  if (pszText == nullptr || pTm == nullptr || pMillisecond == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    tm tmTime{};
    ToTm(*pTm, tmTime);
    int iMillisecond = *pMillisecond;
    std::string zone = OrEmpty(pszZoneIn);
    TU::StringToTime(pszText, tmTime, iMillisecond, zone);
    *pTm = FromTm(tmTime);
    *pMillisecond = iMillisecond;
    return FillText(zone, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_time_TimeT2DVRTime(int64_t t, base_date_time* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = FromDvr(TU::TimeT2DVRTime(t));
  return BASE_OK;
}

base_result BASE_CALL base_time_DVRTime2TimeT(const base_date_time* pRecord, int64_t* pOut) {
  if (pRecord == nullptr || pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = TU::DVRTime2TimeT(ToDvr(*pRecord));
  return BASE_OK;
}

base_result BASE_CALL base_time_TimeT2UTCDVRTime(int64_t t, base_date_time* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = FromDvr(TU::TimeT2UTCDVRTime(t));
  return BASE_OK;
}

base_result BASE_CALL base_time_UTCDVRTime2TimeT(const base_date_time* pRecord, int64_t* pOut) {
  if (pRecord == nullptr || pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = TU::UTCDVRTime2TimeT(ToDvr(*pRecord));
  return BASE_OK;
}

base_result BASE_CALL base_time_GotoDay(int32_t days, int64_t* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = TU::GotoDay(days);
  return BASE_OK;
}

base_result BASE_CALL base_time_tTimeT2SystemTime(int64_t t, base_date_time* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = FromSystem(TU::tTimeT2SystemTime(t));
  return BASE_OK;
}

base_result BASE_CALL base_time_Time2System(int64_t milliseconds, base_date_time* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = FromSystem(TU::Time2System(milliseconds));
  return BASE_OK;
}

base_result BASE_CALL base_time_RendoTotTime(uint32_t packed, int64_t* pOut) {
  if (pOut == nullptr) return BASE_E_INVALID_ARG;
  *pOut = TU::RendoTotTime(packed);
  return BASE_OK;
}

}  // extern "C"

/* Time conversions through the C interface: the functions of Base/TimeUtil.h by the same names
 * after the prefix, with the same rules, zones and ranges. Each C++ result that is a number
 * comes back in *out; each text as text out (Common.h). Every function is safe from any thread. */
#ifndef BASE_C_TIME_H
#define BASE_C_TIME_H

#include "Base/c/Common.h"

BASE_C_BEGIN

/* LINKDEV_TIME (millisecond unused) and MAKO_SYSTEM_TIME alike. */
typedef struct base_date_time {
  int32_t year, month, day, hour, minute, second, millisecond;
} base_date_time;

/* The members of the C runtime's struct tm, in its order. */
typedef struct base_tm {
  int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} base_tm;

/* Text in, number out. */
BASE_API base_result BASE_CALL base_time_StrDatetime2TimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_StrTime2TimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_StrUTCDatetime2TimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_StrUTCTimeStamp2TimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_ISODatetime2TimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_ISODatetime2TimeTEx(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_ISOTimeToTimeT(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_String2Time(const char* text, int64_t* out);
BASE_API base_result BASE_CALL base_time_LocalTime2TimeT(const char* text, int32_t offset,
                                                         int64_t* out);
BASE_API base_result BASE_CALL base_time_UTCToTimezoneTimestamp(int64_t time, const char* zone,
                                                                int64_t* out);

/* Number in, text out. */
#define BASE_TIME_TEXT_OUT char *out, size_t capacity, size_t *required
BASE_API base_result BASE_CALL base_time_TimeT2StrDatetime(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2StrShortDatetime(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2StrTime(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2StrDate(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2StrUTCDatetime(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2StrUTCTimeStamp(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeT2LocalTimeStrISO(int64_t time, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeDifference2Str(int32_t seconds, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_GetTimeZone(BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_LocalTime2TimeStrISO(const char* text, int32_t offset,
                                                              BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeTtoDeviceISOTime(const char* zone,
                                                              int64_t milliseconds,
                                                              int32_t localClock,
                                                              BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_Time2String(int64_t milliseconds, int32_t type,
                                                     const char* zone, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_String2String(const char* text, int32_t type,
                                                       const char* zone, BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_String2UTC(const char* text, BASE_TIME_TEXT_OUT);

/* C++ functions that answer false: BASE_E_FAILED, outputs unchanged. TimeT2LocalTime writes the
 * offset (seconds) only on success; a text that does not fit gives BASE_E_BUFFER_TOO_SMALL and
 * leaves every output unchanged. TimeTtoLocalTime takes the offset as hours and minutes. */
BASE_API base_result BASE_CALL base_time_TimeT2LocalTime(int64_t time, int32_t* offset,
                                                         BASE_TIME_TEXT_OUT);
BASE_API base_result BASE_CALL base_time_TimeTtoLocalTime(int64_t milliseconds, int32_t hour,
                                                          int32_t minute, BASE_TIME_TEXT_OUT);
/* tmTime is read and written as the C++ function does with its tm (other members untouched). */
BASE_API base_result BASE_CALL base_time_ISOGetTmTimeZone(const char* text, int32_t* hour,
                                                          int32_t* minute, base_tm* tmTime,
                                                          int32_t* millisecond);
/* *type receives GetTimeType's code and the zone goes to text out; for -1 (not recognised) out
 * and *required are left alone and the result is BASE_OK. */
BASE_API base_result BASE_CALL base_time_GetTimeType(const char* text, int32_t* type,
                                                     BASE_TIME_TEXT_OUT);
/* Fills tmTime, *millisecond and the zone text from the text; the zone buffer receives the
 * C++ function's zone out (zone_in is its starting value, may be NULL). */
BASE_API base_result BASE_CALL base_time_StringToTime(const char* text, base_tm* tmTime,
                                                      int32_t* millisecond, const char* zone_in,
                                                      BASE_TIME_TEXT_OUT);

/* Records. */
BASE_API base_result BASE_CALL base_time_TimeT2DVRTime(int64_t time, base_date_time* out);
BASE_API base_result BASE_CALL base_time_DVRTime2TimeT(const base_date_time* record, int64_t* out);
BASE_API base_result BASE_CALL base_time_TimeT2UTCDVRTime(int64_t time, base_date_time* out);
BASE_API base_result BASE_CALL base_time_UTCDVRTime2TimeT(const base_date_time* record,
                                                          int64_t* out);
BASE_API base_result BASE_CALL base_time_GotoDay(int32_t days, int64_t* out);
BASE_API base_result BASE_CALL base_time_tTimeT2SystemTime(int64_t time, base_date_time* out);
BASE_API base_result BASE_CALL base_time_Time2System(int64_t milliseconds, base_date_time* out);
BASE_API base_result BASE_CALL base_time_RendoTotTime(uint32_t packed, int64_t* out);

#undef BASE_TIME_TEXT_OUT

BASE_C_END

#endif

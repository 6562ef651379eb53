// Conversions between time_t, device date-time records and the date-time texts that devices and
// servers exchange. Every function is stateless and safe from any thread; failure shows only in
// the result (a fixed fallback text, a zeroed record, -1 or 0, false, or an unchanged output).
// "Local" means the process's zone as the C runtime sees it: on Linux TZ as tzset reads it (a
// zone name such as "Asia/Shanghai" or a POSIX rule); on Windows TZ when set, in the runtime's
// own form ("CST-8", with a daylight name "PST8PDT"; a zone name is not understood there), else
// the system's time-zone setting. The functions that say "refreshes the zone" read it again
// first, which changes the zone for the whole process. Local fields are converted as
// standard time (in summer an instant one hour later than the wall clock), and every
// conversion covers 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z only.
#pragma once

#include <ctime>
#include <string>

#include "Base/CrtTime.h"  // _tzset and the 64-bit conversions these functions use
#include "Base/Portability.h"

namespace Base {
namespace TimeUtil {

// ---- Fixed-format texts ---------------------------------------------------------------------
// Readers take the text as sscanf does with their pattern: one field read is enough (missing
// fields are 0 and normalised), trailing characters are ignored, and a text of which no field
// reads gives -1.

// "%d-%d-%d %d:%d:%d" in local time ("2024-10-10 09:00:00"). -1 on failure. The fields are
// taken as standard time on purpose, as the callers' stored times expect: in summer the result
// is one hour later than the wall-clock instant.
BASE_API __int64 StrDatetime2TimeT(const std::string& strDatetime);
// "YYYY-mm-dd HH:MM:SS" in local time; "0000-00-00 00:00:00" for t < 0. Refreshes the zone.
BASE_API std::string TimeT2StrDatetime(__int64 tTime);
// "YYYYmmddHHMMSS" in local time; fourteen zeros for t < 0. Refreshes the zone.
BASE_API std::string TimeT2StrShortDatetime(__int64 tTime);
// "%02d:%02d:%02d" as a local time of day on 1970-01-04 (so differences are time-of-day
// differences). -1 on failure.
BASE_API __int64 StrTime2TimeT(const std::string& strTime);
// "HH:MM:SS" local; "00:00:00" for t < 0. Refreshes the zone.
BASE_API std::string TimeT2StrTime(__int64 tTime);
// "YYYY-mm-dd" local; "0000-00-00" for t < 0. Refreshes the zone.
BASE_API std::string TimeT2StrDate(__int64 tTime);
// "%d-%d-%dT%d:%d:%dZ" as UTC. -1 when nothing reads or the fields as local time are not
// representable, 0 when the current moment has no UTC breakdown; reading and correction both use
// the standard offset.
BASE_API __int64 StrUTCDatetime2TimeT(const std::string& strDatetime);
// "YYYY-mm-ddTHH:MM:SSZ"; "0000-00-00T00:00:00Z" for t < 0 or past the range.
BASE_API std::string TimeT2StrUTCDatetime(__int64 tTime);
// "%d-%d-%d %d:%d:%d" as UTC; failures as StrUTCDatetime2TimeT.
BASE_API __int64 StrUTCTimeStamp2TimeT(const std::string& strTimeStamp);
// "YYYY-mm-dd HH:MM:SS" in UTC; "0000-00-00 00:00:00" for t < 0 or past the range.
BASE_API std::string TimeT2StrUTCTimeStamp(__int64 tTime);
// "%d-%d-%d %d:%d:%d" as the wall clock of a zone iOffset seconds east of UTC; failures as
// StrUTCDatetime2TimeT.
BASE_API __int64 LocalTime2TimeT(const std::string& strLocalTime, int iOffset);
// Local "YYYY-mm-dd HH:MM:SS" of t and the offset of local time from UTC at t in seconds,
// daylight saving included. false (outputs unchanged) for t < 0 or past the range. Refreshes
// the zone.
BASE_API bool TimeT2LocalTime(std::string& strLocalTime, int& iOffset, __int64 tTime);
// "+hh:mm" / "-hh:mm" of an offset in seconds east of UTC, remaining seconds dropped; the sign
// is the argument's ("-00:00" for -59).
BASE_API std::string TimeDifference2Str(int iSeconds);
// "%d-%d-%dT%d:%d:%d.%d" as local time; the fraction and any zone suffix are ignored. A year or
// month read as 0 is taken as it stands. -1 on failure.
BASE_API __int64 ISODatetime2TimeT(const std::string& strDatetime);
// As ISODatetime2TimeT in milliseconds; the fraction's digits count as whole milliseconds (".5"
// adds 5). 0 when the year reads as 0 or less, -1 on failure.
BASE_API __int64 ISODatetime2TimeTEx(const std::string& strDatetime);

// ---- Device and system records --------------------------------------------------------------
// Local fields of t; all zero for t < 0 or past the range. Refreshes the zone.
BASE_API LINKDEV_TIME TimeT2DVRTime(__int64 tTime);
// The record's local fields as seconds (not validated; out-of-range fields are normalised).
BASE_API __int64 DVRTime2TimeT(const LINKDEV_TIME& dvrTime);
// As TimeT2DVRTime without refreshing the zone: the fields are local, not UTC.
BASE_API LINKDEV_TIME TimeT2UTCDVRTime(__int64 tTime);
// The record's UTC fields as seconds, corrected by the local zone's standard offset in whole
// hours (so off by the minutes in a zone such as UTC+05:30).
BASE_API __int64 UTCDVRTime2TimeT(const LINKDEV_TIME& dvrTime);
// Local midnight (as standard time) of the day iDays from today; iDays within -24855..24855.
BASE_API __int64 GotoDay(int iDays);
// Local fields of t with millisecond 0; all zero for t <= 0 or past the range.
BASE_API MAKO_SYSTEM_TIME tTimeT2SystemTime(__int64 tTime);
// Local fields of iMilliseconds / 1000 and the remainder (negative for negative input); all
// zero when the seconds have no local breakdown.
BASE_API MAKO_SYSTEM_TIME Time2System(__int64 iMilliseconds);
// The player's packed 32-bit local time (year-2000:6 month:4 day:5 hour:5 minute:6 second:6,
// high bits first) as seconds, daylight saving decided by the zone. 0 for 0xFFFFFFFF.
BASE_API __int64 RendoTotTime(unsigned long ulTime);

// ---- ISO 8601 with offsets ------------------------------------------------------------------
// The local zone's offset now as "+hh:mm", daylight saving included.
BASE_API std::string GetTimeZone();
// "YYYY-mm-ddTHH:MM:SS+hh:mm" of t in local time; "0000-00-00T00:00:00Z" on failure.
BASE_API std::string TimeT2LocalTimeStrISO(__int64 tTime);
// The text with every space turned into "T" and the zone text of iOffset appended; any text is
// accepted.
BASE_API std::string LocalTime2TimeStrISO(const std::string& strLocalTime, int iOffset);
// Reads an ISO 8601 text with sscanf rules into tmTime (full year, month 1..12; other members
// untouched), the fraction as whole milliseconds and the offset as signed hours and minutes.
// false when nothing reads; the offset is then unchanged.
BASE_API bool ISOGetTmTimeZone(int& iHour, int& iMinute, tm& tmTime, int& iMillisecond,
                               std::string strTime);
// An ISO 8601 text with "Z", "+hh:mm" or "-hh:mm" (or none: UTC) as milliseconds since the
// epoch (negative before 1970 by the offset). -1 when nothing reads or the fields are not
// representable as UTC.
BASE_API __int64 ISOTimeToTimeT(const std::string& strTime);
// "YYYY-mm-ddTHH:MM:SS.mmm" of the instant as the wall clock of the offset, with "+hh:mm"
// appended unless the offset is 0. false (text unchanged) when there is no UTC breakdown.
BASE_API bool TimeTtoLocalTime(std::string& strTime, int& iHour, int& iMinute,
                               const __int64& iMilliseconds);
// Device form of an instant: with iLocalClock 0 the wall clock of the zone text's offset
// (TimeTtoLocalTime; empty on failure), otherwise the machine's local clock labelled with the
// zone text. "1970-01-01T00:00:00+00:00" for a negative time or an empty zone text.
BASE_API std::string TimeTtoDeviceISOTime(const std::string& strZone, const __int64& iMilliseconds,
                                          int iLocalClock);
// tTime shifted by (offset of strZone - local offset), so that a local display of the result
// shows the wall clock of strZone. An unreadable zone counts as +00:00.
BASE_API __int64 UTCToTimezoneTimestamp(__int64 tTime, std::string strZone);

// ---- ISO 8601 layouts by type code ----------------------------------------------------------
// Layout codes: 1 "20241010T010000", 2 "20241010T010000Z", 3 "2016-10-10T01:00:00",
// 4 "2016-10-10T01:00:00.000", 5 the same with a zone text appended.
// Fields are taken by character position; a text too short for the positions a shape needs is
// not recognised.

// 1 basic local (zone = local zone now), 2 basic UTC ("+00:00"), 3 extended with fraction and
// offset, 4 extended with offset (zone = the text's offset); -1 otherwise, zone unchanged.
BASE_API int GetTimeType(std::string strTime, std::string& strZone);
// Fills the fields as they stand in the text (full year, month 1..12), and for the extended
// shape the milliseconds and the offset where present; an unrecognised text changes nothing.
BASE_API void StringToTime(std::string strTime, tm& tmTime, int& iMillisecond,
                           std::string& strZone);
// Local milliseconds of the text's fields (offset and "Z" ignored), taken as standard time (in
// summer one hour later than the wall clock). 0 when not recognised, -1 when not representable.
BASE_API __int64 String2Time(std::string strTime);
// Local fields of the instant in the layout; empty for an unknown code or a time without a
// local breakdown. Code 2 writes those local fields with a "Z" that does not make them UTC (kept
// on purpose: the devices that read it expect their local time there). Code 5 appends strZone
// unchanged.
BASE_API std::string Time2String(__int64 iMilliseconds, int iType, std::string strZone);
// The text's fields moved into the layout without arithmetic (milliseconds "000" when absent);
// the text unchanged for an unknown code or length.
BASE_API std::string String2String(std::string strTime, int iType, std::string strZone);
// A text with a fraction and an offset as "YYYY-mm-ddTHH:MM:SSZ" in UTC (fraction dropped); the
// text unchanged when it has no "." or cannot be read. Logs one info line.
BASE_API std::string String2UTC(std::string strTime);

}  // namespace TimeUtil
}  // namespace Base

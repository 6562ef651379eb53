// Device and system time records, the player's packed time and day arithmetic.
#include "Base/TimeUtil.h"
#include "Time/TimeUtilDetails.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"

namespace Base::TimeUtil {
namespace {

using details::LocalStandardTime;
using details::WrapAdd;
using details::WrapMul;
using details::WrapSub;

// Gives local fields to both exported conversions, which differ only in bRefreshZone. A negative
// time or a failed conversion yields the all-zero record.
LINKDEV_TIME DvrFromLocal(__int64 tTime, bool bRefreshZone) {
  LINKDEV_TIME record;
  TILO_ZeroMemory(&record, sizeof(record));
  if (tTime < 0) return record;
  // Rereads the zone settings, so that a change made while the process runs is taken into account.
  if (bRefreshZone) _tzset();
  tm local;
  if (_localtime64_s(&local, &tTime) != 0) return record;
  record.year = local.tm_year + 1900;
  record.month = local.tm_mon + 1;
  record.day = local.tm_mday;
  record.hour = local.tm_hour;
  record.minute = local.tm_min;
  record.second = local.tm_sec;
  return record;
}

// The reverse of DvrFromLocal's field mapping. The shifted hour is not folded into 0..23: hour 22
// with a shift of 8 gives 30.
tm FieldsOfRecord(const LINKDEV_TIME& record, int iHourShift) {
  tm fields{};
  fields.tm_year = WrapSub(record.year, 1900);
  fields.tm_mon = WrapSub(record.month, 1);
  fields.tm_mday = record.day;
  fields.tm_hour = WrapAdd(record.hour, iHourShift);
  fields.tm_min = record.minute;
  fields.tm_sec = record.second;
  return fields;
}

MAKO_SYSTEM_TIME SystemFromLocal(const tm& local, int iMillisecond) {
  MAKO_SYSTEM_TIME record;
  record.year = local.tm_year + 1900;
  record.month = local.tm_mon + 1;
  record.day = local.tm_mday;
  record.hour = local.tm_hour % 24;
  record.minute = local.tm_min;
  record.second = local.tm_sec;
  record.millisecond = iMillisecond;
  return record;
}

}  // namespace

LINKDEV_TIME TimeT2DVRTime(__int64 tTime) { return DvrFromLocal(tTime, true); }

__int64 DVRTime2TimeT(const LINKDEV_TIME& dvrTime) {
  return LocalStandardTime(FieldsOfRecord(dvrTime, 0));
}

LINKDEV_TIME TimeT2UTCDVRTime(__int64 tTime) { return DvrFromLocal(tTime, false); }

__int64 UTCDVRTime2TimeT(const LINKDEV_TIME& dvrTime) {
  // Whole hours only: the record's protocol never carried the minutes of a zone.
  int iHours = 0;
  int64_t iCorrection = 0;
  // If no correction is available the shift stays 0. Division cuts toward zero, so 19800 seconds
  // become 5 hours and -12600 become -3.
  if (details::LocalZoneCorrection(iCorrection)) iHours = static_cast<int>(iCorrection) / 3600;
  return LocalStandardTime(FieldsOfRecord(dvrTime, iHours));
}

// Start of the local day iDays away from today: 0 is today, -1 yesterday. Returns -1 when the
// local time cannot be had.
__int64 GotoDay(int iDays) {
  const __int64 tDay = _time64(nullptr) + WrapMul(iDays, 86400);
  _tzset();
  tm local;
  if (_localtime64_s(&local, &tDay) != 0) return -1;
  // Clearing the clock fields while keeping the date turns "this moment on that day" into its
  // midnight.
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  return LocalStandardTime(local);
}

MAKO_SYSTEM_TIME tTimeT2SystemTime(__int64 tTime) {
  // Zero counts as "no time" here and gives the default record, whereas Time2System converts 0
  // like other values.
  if (tTime <= 0) return MAKO_SYSTEM_TIME();
  tm local;
  if (_localtime64_s(&local, &tTime) != 0) return MAKO_SYSTEM_TIME();
  return SystemFromLocal(local, 0);
}

MAKO_SYSTEM_TIME Time2System(__int64 iMilliseconds) {
  const __int64 tSeconds = iMilliseconds / 1000;
  const tm* pLocal = _localtime64(&tSeconds);
  if (pLocal == nullptr) return MAKO_SYSTEM_TIME();
  return SystemFromLocal(*pLocal, static_cast<int>(iMilliseconds % 1000));
}

// Unpacks, from the top bit down, 6 bits of year since 2000, 4 of month, 5 of day, 5 of hour, 6 of
// minute and 6 of second. 0x607EA3DE gives 24, 1, 31, 10, 15, 30, that is 2024-01-31 10:15:30.
__int64 RendoTotTime(unsigned long ulTime) {
  // The player packs its time into 32 bits; wider values carry nothing above them.
  const uint32_t iPacked = static_cast<uint32_t>(ulTime);
  // All bits set stands for no time; it is caught before unpacking, where its month would come out
  // as 15.
  if (iPacked == 0xFFFFFFFFu) return 0;
  tm fields{};
  fields.tm_year = static_cast<int>(2000 + (iPacked >> 26) - 1900);
  fields.tm_mon = static_cast<int>((iPacked >> 22) & 0xF) - 1;
  fields.tm_mday = static_cast<int>((iPacked >> 17) & 0x1F);
  fields.tm_hour = static_cast<int>((iPacked >> 12) & 0x1F);
  fields.tm_min = static_cast<int>((iPacked >> 6) & 0x3F);
  fields.tm_sec = static_cast<int>(iPacked & 0x3F);
  // Lets _mktime64 decide whether daylight saving applies on that date.
  fields.tm_isdst = -1;
  return _mktime64(&fields);
}

}  // namespace Base::TimeUtil

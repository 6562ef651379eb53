// Every conversion that depends on the local zone, in zones with and without daylight saving,
// on both sides of their transitions, in the southern hemisphere, and in a zone whose data runs
// daylight saving "backwards" (Europe/Dublin calls Irish summer time standard and winter GMT
// daylight time). As Windows sees a zone, standard time is the lower offset of the year and
// daylight time the higher one.
//
// The expected values were computed once, outside the library, with Python's zoneinfo on the
// system's zone data: the wall-clock text and the offset of each instant; the daylight flag as
// "the offset is the higher of the two offsets of that UTC year"; the fields read back as
// standard time (the text's fields minus the year's lower offset); and the fields read back
// with the flag left open (as standard time, less the year's difference of offsets when that
// instant is daylight time).
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;
using testsupport::CTimeZoneScope;

namespace {

struct CZoneInstant {
  const char* pszZone;
  __int64 t;
  const char* pszLocal;     // wall-clock time of t
  int iOffset;              // seconds east of UTC at t
  int iIsDst;               // 1 when iOffset is the higher offset of the year
  __int64 tAsStandard;      // the wall-clock fields read back as standard time
  __int64 tAsRules;         // the same fields with the daylight flag left open
  bool bPastRules = false;  // under rules the zone has no more (Windows keeps only the present)
};

const CZoneInstant kInstants[] = {
    {"Asia/Shanghai", 1728522000, "2024-10-10 09:00:00", 28800, 0, 1728522000, 1728522000},
    {"Asia/Shanghai", 583718400, "1988-07-01 09:00:00", 32400, 1, 583722000, 583718400, true},
    {"Asia/Shanghai", 567993600, "1988-01-01 08:00:00", 28800, 0, 567993600, 567993600},
    {"Asia/Kolkata", 1728522000, "2024-10-10 06:30:00", 19800, 0, 1728522000, 1728522000},
    {"America/New_York", 1705320000, "2024-01-15 07:00:00", -18000, 0, 1705320000, 1705320000},
    {"America/New_York", 1719835200, "2024-07-01 08:00:00", -14400, 1, 1719838800, 1719835200},
    {"America/New_York", 1710053999, "2024-03-10 01:59:59", -18000, 0, 1710053999, 1710053999},
    {"America/New_York", 1710054000, "2024-03-10 03:00:00", -14400, 1, 1710057600, 1710054000},
    {"America/New_York", 1730613599, "2024-11-03 01:59:59", -14400, 1, 1730617199, 1730617199},
    {"America/New_York", 1730613600, "2024-11-03 01:00:00", -18000, 0, 1730613600, 1730613600},
    {"Europe/Berlin", 1705320000, "2024-01-15 13:00:00", 3600, 0, 1705320000, 1705320000},
    {"Europe/Berlin", 1719835200, "2024-07-01 14:00:00", 7200, 1, 1719838800, 1719835200},
    {"UTC", 1719835200, "2024-07-01 12:00:00", 0, 0, 1719835200, 1719835200},
    {"Europe/Dublin", 1733832000, "2024-12-10 12:00:00", 0, 0, 1733832000, 1733832000},
    {"Europe/Dublin", 1719835200, "2024-07-01 13:00:00", 3600, 1, 1719838800, 1719835200},
    {"Europe/Dublin", 1711846799, "2024-03-31 00:59:59", 0, 0, 1711846799, 1711846799},
    {"Europe/Dublin", 1711846800, "2024-03-31 02:00:00", 3600, 1, 1711850400, 1711846800},
    {"Europe/Dublin", 1729990799, "2024-10-27 01:59:59", 3600, 1, 1729994399, 1729994399},
    {"Europe/Dublin", 1729990800, "2024-10-27 01:00:00", 0, 0, 1729990800, 1729990800},
    {"Europe/Dublin", 13089600, "1970-06-01 13:00:00", 3600, 0, 13089600, 13089600, true},
    {"Europe/Dublin", 32788800, "1971-01-15 13:00:00", 3600, 1, 32792400, 32788800, true},
    {"Europe/Dublin", 64324800, "1972-01-15 12:00:00", 0, 0, 64324800, 64324800},
    {"Australia/Sydney", 1719835200, "2024-07-01 22:00:00", 36000, 0, 1719835200, 1719835200},
    {"Australia/Sydney", 1733832000, "2024-12-10 23:00:00", 39600, 1, 1733835600, 1733832000},
    {"Australia/Sydney", 1712419199, "2024-04-07 02:59:59", 39600, 1, 1712422799, 1712422799},
    {"Australia/Sydney", 1712419200, "2024-04-07 02:00:00", 36000, 0, 1712419200, 1712419200},
    {"Australia/Sydney", 1728143999, "2024-10-06 01:59:59", 36000, 0, 1728143999, 1728143999},
    {"Australia/Sydney", 1728144000, "2024-10-06 03:00:00", 39600, 1, 1728147600, 1728144000},
};

// Wine takes a zone's rules from the C library's breakdowns of the year, and so takes Irish
// winter time (which the zone data calls daylight time, with a negative save) for standard time
// an hour ahead; Windows itself has the rules of "GMT Standard Time".
bool WineMisreadsZone(const char* pszZone) {
  return testsupport::IsWine() && std::string(pszZone) == "Europe/Dublin";
}

tm FieldsOf(const char* pszLocal, int iIsDst) {
  tm fields{};
  std::sscanf(pszLocal, "%d-%d-%d %d:%d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
              &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  fields.tm_isdst = iIsDst;
  return fields;
}

}  // namespace

TEST(TimeUtilZonesTest, LocalConversionsMatchTheZoneData) {
  int iRun = 0;
  for (const CZoneInstant& c : kInstants) {
    SCOPED_TRACE(std::string(c.pszZone) + " " + c.pszLocal);
    CTimeZoneScope zone(c.pszZone);
    if (!zone.Active() || (c.bPastRules && testsupport::kWindows) || WineMisreadsZone(c.pszZone))
      continue;
    ++iRun;
    EXPECT_EQ(c.pszLocal, TimeT2StrDatetime(c.t));
    std::string strText;
    int iOffset = 0;
    ASSERT_TRUE(TimeT2LocalTime(strText, iOffset, c.t));
    EXPECT_EQ(c.pszLocal, strText);
    EXPECT_EQ(c.iOffset, iOffset);
    std::string strIso = c.pszLocal;
    strIso[10] = 'T';
    EXPECT_EQ(strIso + TimeDifference2Str(c.iOffset), TimeT2LocalTimeStrISO(c.t));
    tm local{};
    ASSERT_EQ(0, _localtime64_s(&local, &c.t));
    EXPECT_EQ(c.iIsDst, local.tm_isdst);

    EXPECT_EQ(c.tAsStandard, StrDatetime2TimeT(c.pszLocal));
    EXPECT_EQ(c.tAsStandard, DVRTime2TimeT(TimeT2DVRTime(c.t)));
    tm fields = FieldsOf(c.pszLocal, 0);
    EXPECT_EQ(c.tAsStandard, _mktime64(&fields));
    fields = FieldsOf(c.pszLocal, -1);
    EXPECT_EQ(c.tAsRules, _mktime64(&fields));
  }
  if (iRun == 0) GTEST_SKIP() << "no case is of the zone this process runs in";
}

TEST(TimeUtilZonesTest, ZoneOfNowIsStandardOrDaylightOfTheYear) {
  struct Case {
    const char* pszZone;
    long iStandardWest;  // _get_timezone: the lower offset of the year, west of UTC
    const char* pszStandard;
    const char* pszDaylight;
  };
  const Case kCases[] = {
      {"Asia/Shanghai", -28800, "+08:00", "+08:00"},
      {"Asia/Kolkata", -19800, "+05:30", "+05:30"},
      {"America/New_York", 18000, "-05:00", "-04:00"},
      {"Europe/Berlin", -3600, "+01:00", "+02:00"},
      {"UTC", 0, "+00:00", "+00:00"},
      {"Europe/Dublin", 0, "+00:00", "+01:00"},
      {"Australia/Sydney", -36000, "+10:00", "+11:00"},
  };
  int iRun = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszZone);
    CTimeZoneScope zone(c.pszZone);
    if (!zone.Active() || WineMisreadsZone(c.pszZone)) continue;
    ++iRun;
    long iWest = 1;
    EXPECT_EQ(0, _get_timezone(&iWest));
    EXPECT_EQ(c.iStandardWest, iWest);
    // Now: the offset the zone has at this instant (the conversions above vouch for it).
    std::string strText;
    int iOffset = 0;
    const __int64 now = _time64(nullptr);
    ASSERT_TRUE(TimeT2LocalTime(strText, iOffset, now));
    const std::string strZone = GetTimeZone();
    EXPECT_TRUE(strZone == c.pszStandard || strZone == c.pszDaylight) << strZone;
    EXPECT_EQ(TimeDifference2Str(iOffset), strZone);
    EXPECT_EQ(1000 - iOffset, UTCToTimezoneTimestamp(1000, "+00:00"));
  }
  if (iRun == 0) GTEST_SKIP() << "no case is of the zone this process runs in";
}

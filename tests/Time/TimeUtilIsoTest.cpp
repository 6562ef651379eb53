/*
 * Checks the conversions between times and ISO 8601 texts by running literal inputs under a known
 * local zone and comparing exact results. The zone is process-wide state that the test fixture
 * chooses, and one Berlin test replaces it for a while with a CTimeZoneScope. The cases go from
 * the zone's own text to the writers, then to the readers, and last to shifts between offsets.
 * Inputs that fail are mixed in, with marker values that show whether an output was left alone.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;
using testsupport::CTimeZoneScope;
using testsupport::UtcSeconds;

TEST_F(TimeUtilShanghaiTest, ZoneTextOfTheLocalZone) { EXPECT_EQ("+08:00", GetTimeZone()); }
TEST_F(TimeUtilKolkataTest, ZoneTextOfTheLocalZone) { EXPECT_EQ("+05:30", GetTimeZone()); }
TEST_F(TimeUtilUtcTest, ZoneTextOfTheLocalZone) { EXPECT_EQ("+00:00", GetTimeZone()); }

// GetTimeZone takes no time argument, so its answer in Berlin depends on the day the test runs.
// The first half works out the expected offset from the clock, and the second half uses a zone
// whose answer does not vary.
TEST_F(TimeUtilBerlinTest, ZoneTextFollowsSummerTimeNow) {
  // Whatever the season, the text is the offset the wall clock has now.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Reading the local fields as if they were UTC and taking away the true instant leaves the
  // offset: 14:00 on the wall at 12:00Z gives 7200. tm counts years from 1900 and months from 0,
  // hence the two additions.
  const long long iOffsetEast =
      testsupport::UtcSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec) -
      now;
  EXPECT_EQ(TimeDifference2Str(static_cast<int>(iOffsetEast)), GetTimeZone());
  // A zone that keeps summer time all year shows the summer rule on any date.
  CTimeZoneScope summer("CET-1CEST,0/0,J365/25");
  // In this POSIX rule standard time is one hour east and summer time one hour more. Summer starts
  // on day 0 at 00:00 and ends on day 365 at hour 25, past the end of the year, so standard time
  // never returns.
  EXPECT_EQ("+02:00", GetTimeZone());
}

TEST_F(TimeUtilShanghaiTest, LocalIsoTexts) {
  EXPECT_EQ("2024-10-10T09:00:00+08:00", TimeT2LocalTimeStrISO(1728522000));
  EXPECT_EQ("1970-01-01T08:00:00+08:00", TimeT2LocalTimeStrISO(0));
  // A time that cannot be broken down gives the zero text with "Z", not with the local offset.
  EXPECT_EQ("0000-00-00T00:00:00Z", TimeT2LocalTimeStrISO(-1));
  EXPECT_EQ("2024-10-10T09:00:00+08:00", LocalTime2TimeStrISO("2024-10-10 09:00:00", 28800));
  // The offset argument is only written behind the fields and shifts nothing: 09:00:00 stays, and
  // -19800 seconds becomes -05:30. The process zone plays no part.
  EXPECT_EQ("2024-10-10T09:00:00-05:30", LocalTime2TimeStrISO("2024-10-10 09:00:00", -19800));
  // The text is not parsed. Each space becomes "T" and the offset is appended, so input that is no
  // date passes through as well.
  EXPECT_EQ("aTbTc+00:00", LocalTime2TimeStrISO("a b c", 0));
  EXPECT_EQ("TT+00:00", LocalTime2TimeStrISO("  ", 0));
}

// Clock fields and suffix must use the same rule: 12:00Z is 14:00 with +02:00 in July and 13:00
// with +01:00 in January. A suffix from the standard offset would name another instant in summer.
TEST_F(TimeUtilBerlinTest, LocalIsoTextCarriesSummerOffset) {
  EXPECT_EQ("2024-07-01T14:00:00+02:00", TimeT2LocalTimeStrISO(UtcSeconds(2024, 7, 1, 12)));
  EXPECT_EQ("2024-01-15T13:00:00+01:00", TimeT2LocalTimeStrISO(UtcSeconds(2024, 1, 15, 12)));
}

TEST_F(TimeUtilKolkataTest, LocalIsoTextCarriesMinutes) {
  EXPECT_EQ("2024-10-10T06:30:00+05:30", TimeT2LocalTimeStrISO(1728522000));
}

// The offset in the text alone decides the result, and a text without one counts as UTC. Running
// in Shanghai exposes any use of the local zone, as it would move results by 28800000.
TEST_F(TimeUtilShanghaiTest, IsoTimeToMillisecondsIsZoneFree) {
  struct Case {
    const char* pszText;
    __int64 iExpected;
  };
  const __int64 k2016 = UtcSeconds(2016, 10, 10, 1) * 1000;
  // Digits after the point are a plain count of milliseconds, so ".5" adds 5 and ".250" adds 250.
  // Range is checked on the fields before the offset applies: 3001-01-01T00:00 at +08:00 fails
  // although its instant still lies in the year 3000. A negative result is therefore not always a
  // failure, as -28800000 shows; -1 is the failure value.
  const Case kCases[] = {
      {"1970-01-01T08:00:00+08:00", 0},
      {"1970-01-01T00:00:00.250Z", 250},
      {"1970-01-01T19:00:00-05:00", 86400000},
      {"1970-01-01T19:00:00-0500", 68400000},  // no colon: no offset
      {"1970-01-02T00:00:00.5Z", 86400005},
      {"1970-01-01T00:00:00", 0},
      {"2016-10-10T01:00:00.123+08:00", k2016 - 8 * 3600000 + 123},
      {"2016-10-10T01:00:00.123-05:30", k2016 + 19800000 + 123},
      {"2016-10-10T01:00:00.123", k2016 + 123},
      {"2016-10-10T01:00:00.123+8", k2016 - 8 * 3600000 + 123},  // read as far as it goes
      {"2016-10-10T01:00:00+08:30", k2016 - 30600000},
      {"2016-10-10", UtcSeconds(2016, 10, 10) * 1000},
      {"1970-01-01T00:00:00+08:00", -28800000},  // the true instant, before the epoch
      {"abc", -1},
      {"", -1},
      // The fields themselves outside the range are a failure, not a shifted -1.
      {"1969-12-31T23:59:59Z", -1},
      {"3001-01-01T00:00:00.000+08:00", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.iExpected, ISOTimeToTimeT(c.pszText));
  }
}

// Hours and minutes both carry the sign, so -03:30 comes back as -3 and -30, and the offset is
// their plain sum: -3 * 3600 - 30 * 60 = -12600 seconds.
TEST_F(TimeUtilShanghaiTest, IsoFieldsAsTheyStandAndTheSignedOffset) {
  struct Case {
    const char* pszText;
    bool bOk;
    int iHour, iMinute, iMillisecond, iYear, iMonth;
  };
  const Case kCases[] = {
      {"2016-10-10T01:00:00.123+08:00", true, 8, 0, 123, 2016, 10},
      {"2016-10-10T01:00:00.123-03:30", true, -3, -30, 123, 2016, 10},
      {"2016-10-10T01:00:00-03:30", true, -3, -30, 0, 2016, 10},
      {"2016-10-10T01:00:00Z", true, 0, 0, 0, 2016, 10},
      {"2016-10-10T01:00:00.7Z", true, 0, 0, 7, 2016, 10},
      // 24 characters: "-" at 19 is no offset, so the offset is zeroed.
      {"2016-10-10T01:00:00-0330", true, 0, 0, 0, 2016, 10},
      // Read fails: offset and milliseconds left alone.
      {"x2016-10-10T01:00:00.123+08:00", false, 99, 98, 97, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    // The three markers differ from one another and from the values a successful case expects, so
    // an output left unwritten or swapped shows up.
    int iHour = 99;
    int iMinute = 98;
    int iMillisecond = 97;
    tm fields{};
    // The reader must leave members that the text does not supply; this weekday has to survive
    // both success and failure.
    fields.tm_wday = 6;
    EXPECT_EQ(c.bOk, ISOGetTmTimeZone(iHour, iMinute, fields, iMillisecond, c.pszText));
    EXPECT_EQ(c.iHour, iHour);
    EXPECT_EQ(c.iMinute, iMinute);
    EXPECT_EQ(c.iMillisecond, iMillisecond);
    // The year and month are stored as written, 2016 and 10, not in the usual tm form of 116 and
    // 9. Such a tm must be adjusted before it goes to mktime.
    EXPECT_EQ(c.iYear, fields.tm_year);
    EXPECT_EQ(c.iMonth, fields.tm_mon);
    EXPECT_EQ(6, fields.tm_wday);
  }
}

TEST_F(TimeUtilShanghaiTest, MillisecondsAsWallClockOfAnOffset) {
  struct Case {
    int iHour, iMinute;
    __int64 iMilliseconds;
    const char* pszText;
  };
  // The offset is added before the fields are formed: 24 hours less 3:30 gives 20:30 on the first
  // day. A zero offset leaves the suffix out altogether.
  const Case kCases[] = {
      {8, 0, 0, "1970-01-01T08:00:00.000+08:00"},
      {0, 0, 1500, "1970-01-01T00:00:01.500"},
      {-3, -30, 86400000, "1970-01-01T20:30:00.000-03:30"},
      {5, 30, 1728522000123, "2024-10-10T06:30:00.123+05:30"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    std::string strText;
    // The function takes both offset parts as non-const references, so the const table row has to
    // be copied first.
    int iHour = c.iHour;
    int iMinute = c.iMinute;
    ASSERT_TRUE(TimeTtoLocalTime(strText, iHour, iMinute, c.iMilliseconds));
    EXPECT_EQ(c.pszText, strText);
  }
  std::string strText = "keep";
  // One hour west of the epoch the wall clock reads 23:00 on 31 December 1969, which is out of
  // range. The call fails and must not touch the text.
  int iHour = -1;
  int iMinute = 0;
  const __int64 iEpoch = 0;
  EXPECT_FALSE(TimeTtoLocalTime(strText, iHour, iMinute, iEpoch));
  EXPECT_EQ("keep", strText);
}

TEST_F(TimeUtilShanghaiTest, DeviceIsoTime) {
  struct Case {
    const char* pszZone;
    __int64 iMilliseconds;
    int iLocalClock;
    const char* pszText;
  };
  // With the last argument 0 the fields are shifted by the given zone; with 1 they come from the
  // process zone, so "-05:00" may stand behind a Shanghai clock of 08:00. For "+0800", 800 hours
  // and 800 minutes make 33 days 21:20, which moves 2 January to 4 February. An empty zone and a
  // negative time share one fixed text, while a shift to before 1970 gives an empty one.
  const Case kCases[] = {
      {"+08:00", 0, 0, "1970-01-01T08:00:00.000+08:00"},
      {"+00:00", 0, 0, "1970-01-01T00:00:00.000"},
      {"", 0, 0, "1970-01-01T00:00:00+00:00"},
      {"+08:00", -1, 0, "1970-01-01T00:00:00+00:00"},
      {"-05:00", 0, 1, "1970-01-01T08:00:00.000-05:00"},
      {"-05:30", 86400000, 0, "1970-01-01T18:30:00.000-05:30"},
      {":30", 86400000, 0, "1970-01-01T23:30:00.000-00:30"},     // hours empty, sign "-"
      {"+0800", 86400000, 0, "1970-02-04T21:20:00.000+813:2"},   // no colon: 800 h, 800 min
      {"Z", 86400000, 0, "1970-01-02T00:00:00.000"},             // no sign, no number: offset 0
      {"-05:00", 0, 0, ""},                                      // the wall clock lies before 1970
      {"+08:00:junk", 0, 1, "1970-01-01T08:00:00.000+08:00:j"},  // cut to 31 characters
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszZone);
    EXPECT_EQ(c.pszText, TimeTtoDeviceISOTime(c.pszZone, c.iMilliseconds, c.iLocalClock));
  }
}

TEST_F(TimeUtilShanghaiTest, TimestampShiftedToAnotherZone) {
  // The local offset is taken off and the target's added: 1000 - 28800 + 32400 = 4600. A target
  // without a readable number counts as offset 0.
  EXPECT_EQ(4600, UTCToTimezoneTimestamp(1000, "+09:00"));
  EXPECT_EQ(-27800, UTCToTimezoneTimestamp(1000, "Z"));
  EXPECT_EQ(1000, UTCToTimezoneTimestamp(1000, "+08:00"));
  EXPECT_EQ(1000 - 28800 - 19800, UTCToTimezoneTimestamp(1000, "-05:30"));
  EXPECT_EQ(1000 - 28800 + 3600, UTCToTimezoneTimestamp(1000, "+1"));
  EXPECT_EQ(1000 - 28800, UTCToTimezoneTimestamp(1000, ""));
}

TEST_F(TimeUtilKolkataTest, TimestampShiftUsesMinutesOfTheLocalZone) {
  // Kolkata's 19800 seconds must come off in full, giving 10000; whole hours alone would give
  // 11800.
  EXPECT_EQ(1000 + 28800 - 19800, UTCToTimezoneTimestamp(1000, "+08:00"));
}

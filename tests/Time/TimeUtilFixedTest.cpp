#include <gtest/gtest.h>

#include <string>

#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;
using testsupport::UtcSeconds;

namespace {

constexpr long long kShanghai = 8 * 3600;
constexpr __int64 kLastSecond = UtcSeconds(3000, 12, 31, 23, 59, 59);

}  // namespace

TEST_F(TimeUtilShanghaiTest, LocalWritersGiveLocalTextOrFallback) {
  struct Case {
    __int64 t;
    const char* pszDatetime;
    const char* pszShort;
    const char* pszTime;
    const char* pszDate;
  };
  const Case kCases[] = {
      {0, "1970-01-01 08:00:00", "19700101080000", "08:00:00", "1970-01-01"},
      {1728522000, "2024-10-10 09:00:00", "20241010090000", "09:00:00", "2024-10-10"},
      {kLastSecond, "3001-01-01 07:59:59", "30010101075959", "07:59:59", "3001-01-01"},
      {-1, "0000-00-00 00:00:00", "00000000000000", "00:00:00", "0000-00-00"},
      // No local breakdown past the year 3000: the fallback, never a broken text.
      {kLastSecond + 1, "0000-00-00 00:00:00", "00000000000000", "00:00:00", "0000-00-00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(c.pszDatetime, TimeT2StrDatetime(c.t));
    EXPECT_EQ(c.pszShort, TimeT2StrShortDatetime(c.t));
    EXPECT_EQ(c.pszTime, TimeT2StrTime(c.t));
    EXPECT_EQ(c.pszDate, TimeT2StrDate(c.t));
  }
}

TEST_F(TimeUtilShanghaiTest, UtcWritersIgnoreTheZone) {
  struct Case {
    __int64 t;
    const char* pszIso;
    const char* pszStamp;
  };
  const Case kCases[] = {
      {86400, "1970-01-02T00:00:00Z", "1970-01-02 00:00:00"},
      {kLastSecond, "3000-12-31T23:59:59Z", "3000-12-31 23:59:59"},
      {-1, "0000-00-00T00:00:00Z", "0000-00-00 00:00:00"},
      {kLastSecond + 1, "0000-00-00T00:00:00Z", "0000-00-00 00:00:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(c.pszIso, TimeT2StrUTCDatetime(c.t));
    EXPECT_EQ(c.pszStamp, TimeT2StrUTCTimeStamp(c.t));
  }
}

TEST_F(TimeUtilShanghaiTest, StrDatetimeReadsLikeSscanfAndNormalises) {
  struct Case {
    const char* pszText;
    __int64 iExpected;
  };
  const Case kCases[] = {
      {"2024-10-10 09:00:00", 1728522000},
      {" 2024-10-10 \t 09:00:00 trailing", 1728522000},  // white space runs match
      {"2024-10-10", UtcSeconds(2024, 10, 10) - kShanghai},
      {"2024", UtcSeconds(2023, 11, 30) - kShanghai},  // month 0 and day 0 normalised
      {"2024-13-32 25:61:61", UtcSeconds(2025, 2, 2, 2, 2, 1) - kShanghai},
      {"1970-01-01 08:00:00", 0},
      {"1970-01-01 07:59:59", -1},  // before the epoch
      {"3001-01-01 07:59:59", kLastSecond},
      {"3001-01-01 08:00:00", -1},  // after the year 3000
      {"", -1},
      {"x", -1},
      {"2024/10/10 09:00:00", UtcSeconds(2023, 11, 30) - kShanghai},  // stops at "/"
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.iExpected, StrDatetime2TimeT(c.pszText));
  }
}

TEST_F(TimeUtilShanghaiTest, StrTimeIsTimeOfDayOnTheFourthOfJanuary) {
  EXPECT_EQ(261000, StrTime2TimeT("08:30:00"));
  EXPECT_EQ(5400, StrTime2TimeT("10:00:00") - StrTime2TimeT("08:30:00"));
  // At most two digits a field: "123" reads 12, then ":" does not match "3".
  EXPECT_EQ(3 * 86400 + 12 * 3600 - kShanghai, StrTime2TimeT("123:45:00"));
  EXPECT_EQ(3 * 86400 + 9 * 3600 - kShanghai, StrTime2TimeT("9"));
  EXPECT_EQ(-1, StrTime2TimeT(""));
  EXPECT_EQ(-1, StrTime2TimeT(":30"));
}

TEST_F(TimeUtilShanghaiTest, IsoDatetimeIgnoresZoneAndFraction) {
  const __int64 tLocal = UtcSeconds(2016, 10, 10, 1) - kShanghai;
  EXPECT_EQ(tLocal, ISODatetime2TimeT("2016-10-10T01:00:00.000+08:00"));
  EXPECT_EQ(tLocal, ISODatetime2TimeT("2016-10-10T01:00:00Z"));
  EXPECT_EQ(tLocal * 1000, ISODatetime2TimeTEx("2016-10-10T01:00:00.000+08:00"));
  EXPECT_EQ(tLocal * 1000 + 5, ISODatetime2TimeTEx("2016-10-10T01:00:00.5"));
  EXPECT_EQ(tLocal * 1000 + 500, ISODatetime2TimeTEx("2016-10-10T01:00:00.500Z"));
  EXPECT_EQ(-1, ISODatetime2TimeT("abc"));
  EXPECT_EQ(-1, ISODatetime2TimeTEx(""));
  EXPECT_EQ(0, ISODatetime2TimeTEx("0-10-10T01:00:00.000"));
  EXPECT_EQ(0, ISODatetime2TimeTEx("-5-10-10T01:00:00.000"));
  EXPECT_EQ(-1, ISODatetime2TimeTEx("1969-10-10T01:00:00.000"));
  // A month read as 0 stays January for ISODatetime2TimeT; the Ex form normalises it to
  // December of the year before.
  EXPECT_EQ(UtcSeconds(2016, 1, 10, 1) - kShanghai, ISODatetime2TimeT("2016-0-10T01:00:00"));
  EXPECT_EQ((UtcSeconds(2015, 12, 10, 1) - kShanghai) * 1000,
            ISODatetime2TimeTEx("2016-0-10T01:00:00"));
}

TEST_F(TimeUtilShanghaiTest, TimeDifferenceKeepsTheArgumentsSign) {
  struct Case {
    int iSeconds;
    const char* pszText;
  };
  const Case kCases[] = {
      {28800, "+08:00"},
      {-19800, "-05:30"},
      {0, "+00:00"},
      {-59, "-00:00"},
      {3659, "+01:00"},
      {-3660, "-01:01"},
      {360000, "+100:0"},  // cut to six characters
      {-2147483647 - 1, "-59652"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iSeconds);
    EXPECT_EQ(c.pszText, TimeDifference2Str(c.iSeconds));
  }
}

// TimeT2LocalTime of t must give the text and the offset.
void ExpectLocalTime(__int64 t, const char* pszText, int iOffset) {
  SCOPED_TRACE(t);
  std::string strText;
  int iGot = 0;
  ASSERT_TRUE(TimeT2LocalTime(strText, iGot, t));
  EXPECT_EQ(pszText, strText);
  EXPECT_EQ(iOffset, iGot);
}

TEST_F(TimeUtilShanghaiTest, LocalTimeGivesTextAndOffset) {
  ExpectLocalTime(1728522000, "2024-10-10 09:00:00", 28800);
  // At the epoch the UTC fields as local time lie before the range; the offset is still right.
  ExpectLocalTime(0, "1970-01-01 08:00:00", 28800);

  std::string strText = "keep";
  int iOffset = 7;
  EXPECT_FALSE(TimeT2LocalTime(strText, iOffset, -5));
  EXPECT_FALSE(TimeT2LocalTime(strText, iOffset, kLastSecond + 1));
  EXPECT_EQ("keep", strText);
  EXPECT_EQ(7, iOffset);
}

TEST_F(TimeUtilBerlinTest, LocalTimeOffsetIncludesSummerTime) {
  ExpectLocalTime(UtcSeconds(2024, 7, 1, 12), "2024-07-01 14:00:00", 7200);
  ExpectLocalTime(UtcSeconds(2024, 1, 15, 12), "2024-01-15 13:00:00", 3600);
}

TEST_F(TimeUtilKolkataTest, LocalTimeOffsetKeepsMinutes) {
  ExpectLocalTime(1728522000, "2024-10-10 06:30:00", 19800);
}

// The UTC readers undo the zone with the standard offset, so they give the UTC instant in any
// zone, the ones with minutes and with summer time included.
void ExpectUtcReadersZoneFree() {
  EXPECT_EQ(86400, StrUTCDatetime2TimeT("1970-01-02T00:00:00Z"));
  EXPECT_EQ(86400, StrUTCTimeStamp2TimeT("1970-01-02 00:00:00"));
  EXPECT_EQ(UtcSeconds(2024, 7, 1, 12), StrUTCDatetime2TimeT("2024-07-01T12:00:00Z"));
  EXPECT_EQ(86400, LocalTime2TimeT("1970-01-02 08:00:00", 28800));
  EXPECT_EQ(86400, LocalTime2TimeT("1970-01-01 18:30:00", -19800));
  EXPECT_EQ(-1, StrUTCDatetime2TimeT("Z"));
  EXPECT_EQ(-1, StrUTCTimeStamp2TimeT(""));
  EXPECT_EQ(-1, LocalTime2TimeT("x", 0));
}

TEST_F(TimeUtilShanghaiTest, UtcReadersGiveTheUtcInstant) { ExpectUtcReadersZoneFree(); }
TEST_F(TimeUtilKolkataTest, UtcReadersGiveTheUtcInstant) { ExpectUtcReadersZoneFree(); }
TEST_F(TimeUtilNewYorkTest, UtcReadersGiveTheUtcInstant) { ExpectUtcReadersZoneFree(); }
TEST_F(TimeUtilUtcTest, UtcReadersGiveTheUtcInstant) { ExpectUtcReadersZoneFree(); }

TEST_F(TimeUtilShanghaiTest, UtcReadersReportUnrepresentableTimesAsFailure) {
  // The fields as local time fall before the epoch or after the year 3000; the correction must
  // not turn that -1 into a plausible instant.
  EXPECT_EQ(-1, StrUTCDatetime2TimeT("1969-12-31T23:59:59Z"));
  EXPECT_EQ(-1, StrUTCTimeStamp2TimeT("3001-01-01 08:00:00"));
  EXPECT_EQ(-1, LocalTime2TimeT("1970-01-01 07:00:00", 3600));
}

TEST_F(TimeUtilBerlinTest, LocalReadersTakeSummerFieldsAsStandardTime) {
  // 14:00 on a July day is 12:00Z on the wall clock; read as standard time it is 13:00Z.
  EXPECT_EQ(UtcSeconds(2024, 7, 1, 13), StrDatetime2TimeT("2024-07-01 14:00:00"));
  EXPECT_EQ(UtcSeconds(2024, 1, 15, 13), StrDatetime2TimeT("2024-01-15 14:00:00"));
}

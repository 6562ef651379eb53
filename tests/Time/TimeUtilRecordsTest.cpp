#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;
using testsupport::UtcSeconds;

namespace {

constexpr long long kShanghai = 8 * 3600;

auto Fields(const LINKDEV_TIME& r) {
  return std::make_tuple(r.year, r.month, r.day, r.hour, r.minute, r.second);
}
auto Fields(const MAKO_SYSTEM_TIME& r) {
  return std::make_tuple(r.year, r.month, r.day, r.hour, r.minute, r.second, r.millisecond);
}
LINKDEV_TIME Record(int y, int mo, int d, int h, int mi, int s) {
  LINKDEV_TIME r;
  r.year = y;
  r.month = mo;
  r.day = d;
  r.hour = h;
  r.minute = mi;
  r.second = s;
  return r;
}
unsigned long Packed(int y, int mo, int d, int h, int mi, int s) {
  return (static_cast<unsigned long>(y - 2000) << 26) | (mo << 22) | (d << 17) | (h << 12) |
         (mi << 6) | s;
}

}  // namespace

TEST_F(TimeUtilShanghaiTest, DvrRecordsHoldLocalFields) {
  const __int64 t = 1728522000;  // 2024-10-10 09:00:00 local
  EXPECT_EQ(std::make_tuple(2024, 10, 10, 9, 0, 0), Fields(TimeT2DVRTime(t)));
  EXPECT_EQ(Fields(TimeT2DVRTime(t)), Fields(TimeT2UTCDVRTime(t)));
  EXPECT_EQ(std::make_tuple(1970, 1, 1, 8, 0, 0), Fields(TimeT2DVRTime(0)));
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0), Fields(TimeT2DVRTime(-1)));
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0), Fields(TimeT2UTCDVRTime(-1)));

  EXPECT_EQ(t, DVRTime2TimeT(Record(2024, 10, 10, 9, 0, 0)));
  EXPECT_EQ(UtcSeconds(2025, 1, 1) - kShanghai, DVRTime2TimeT(Record(2024, 13, 1, 0, 0, 0)));
  EXPECT_EQ(-1, DVRTime2TimeT(Record(1969, 12, 31, 0, 0, 0)));
  EXPECT_EQ(-1, DVRTime2TimeT(Record(-2147483647 - 1, 1, 1, 0, 0, 0)));  // no overflow trap
  // A UTC record comes back to its instant in a whole-hour zone.
  EXPECT_EQ(t, UTCDVRTime2TimeT(Record(2024, 10, 10, 1, 0, 0)));
}

TEST_F(TimeUtilKolkataTest, UtcDvrCorrectsByWholeHoursOnly) {
  // +05:30 is taken as 5 hours, so the result is 30 minutes early.
  EXPECT_EQ(UtcSeconds(2024, 10, 10, 1) - 1800, UTCDVRTime2TimeT(Record(2024, 10, 10, 1, 0, 0)));
}

TEST_F(TimeUtilNewYorkTest, UtcDvrUsesTheStandardOffsetAllYear) {
  EXPECT_EQ(UtcSeconds(2024, 1, 15, 12), UTCDVRTime2TimeT(Record(2024, 1, 15, 12, 0, 0)));
  EXPECT_EQ(UtcSeconds(2024, 7, 1, 12), UTCDVRTime2TimeT(Record(2024, 7, 1, 12, 0, 0)));
}

TEST_F(TimeUtilBerlinTest, DvrReadsSummerFieldsAsStandardTimeAndPackedTimeDecides) {
  const __int64 tNoonUtc = UtcSeconds(2024, 7, 1, 12);  // 14:00 summer time
  EXPECT_EQ(std::make_tuple(2024, 7, 1, 14, 0, 0), Fields(TimeT2DVRTime(tNoonUtc)));
  EXPECT_EQ(tNoonUtc + 3600, DVRTime2TimeT(Record(2024, 7, 1, 14, 0, 0)));
  // The player's packed time lets the zone decide: summer fields are summer time.
  EXPECT_EQ(tNoonUtc, RendoTotTime(Packed(2024, 7, 1, 14, 0, 0)));
  EXPECT_EQ(UtcSeconds(2024, 1, 15, 13), RendoTotTime(Packed(2024, 1, 15, 14, 0, 0)));
}

TEST_F(TimeUtilShanghaiTest, PackedPlayerTime) {
  EXPECT_EQ(UtcSeconds(2024, 10, 10, 1, 2, 3) - kShanghai, RendoTotTime(0x62941083));
  EXPECT_EQ(0, RendoTotTime(0xFFFFFFFF));
  // Only the low 32 bits carry the time (where unsigned long is wider, as on 64-bit Linux).
  EXPECT_EQ(0, RendoTotTime(static_cast<unsigned long>(0xFFFFFFFFFFFFFFFFull)));
  EXPECT_EQ(RendoTotTime(0x62941083), RendoTotTime(static_cast<unsigned long>(0x1062941083ull)));
  // 2063-15-31 31:63:62, the largest fields, normalise forward.
  EXPECT_EQ(UtcSeconds(2064, 4, 1, 8, 4, 2) - kShanghai, RendoTotTime(0xFFFFFFFE));
}

TEST_F(TimeUtilShanghaiTest, SystemTimeRecords) {
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0, 0), Fields(tTimeT2SystemTime(0)));
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0, 0), Fields(tTimeT2SystemTime(-1)));
  EXPECT_EQ(std::make_tuple(2024, 10, 10, 9, 0, 0, 0), Fields(tTimeT2SystemTime(1728522000)));

  EXPECT_EQ(std::make_tuple(1970, 1, 1, 8, 0, 1, 500), Fields(Time2System(1500)));
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0, 0), Fields(Time2System(-1500)));
  // Within the first second the seconds are 0 and the remainder keeps the sign.
  EXPECT_EQ(std::make_tuple(1970, 1, 1, 8, 0, 0, -500), Fields(Time2System(-500)));
  EXPECT_EQ(std::make_tuple(0, 0, 0, 0, 0, 0, 0),
            Fields(Time2System((UtcSeconds(3000, 12, 31, 23, 59, 59) + 1) * 1000)));
}

TEST_F(TimeUtilShanghaiTest, GotoDayGivesLocalMidnights) {
  // Today's local midnight from the clock, bracketing the call in case a day ends meanwhile.
  const auto midnight = [] {
    const long long now = static_cast<long long>(std::time(nullptr));
    return (now + kShanghai) / 86400 * 86400 - kShanghai;
  };
  const long long before = midnight();
  const __int64 today = GotoDay(0);
  const __int64 tomorrow = GotoDay(1);
  const __int64 lastWeek = GotoDay(-7);
  const long long after = midnight();
  EXPECT_TRUE(today == before || today == after) << today;
  EXPECT_TRUE(tomorrow == before + 86400 || tomorrow == after + 86400) << tomorrow;
  EXPECT_TRUE(lastWeek == before - 7 * 86400 || lastWeek == after - 7 * 86400) << lastWeek;
  // 24856 days overflow the 32-bit product into the past, before the epoch.
  EXPECT_EQ(-1, GotoDay(24856));
}

// Fixtures that run a test in a chosen time zone, and UTC seconds of calendar dates.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TimeZoneScope.h"

namespace testsupport {

// UTC seconds of a calendar date and time, computed independently of the code under test.
constexpr long long UtcSeconds(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0,
                               int iSecond = 0) {
  const int y = iYear - (iMonth <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (iMonth + (iMonth > 2 ? -3 : 9)) + 2) / 5 + iDay - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  return days * 86400 + iHour * 3600 + iMinute * 60 + iSecond;
}

}  // namespace testsupport

// One fixture per zone the time rules are shown in.
#define BASE_TIME_ZONE_FIXTURE(Name, Zone)                                        \
  class Name : public ::testing::Test {                                           \
   protected:                                                                     \
    void SetUp() override {                                                       \
      if (!m_zone.Active()) GTEST_SKIP() << "runs in a process started in " Zone; \
    }                                                                             \
    ::testsupport::CTimeZoneScope m_zone{Zone};                                   \
  }

BASE_TIME_ZONE_FIXTURE(TimeUtilShanghaiTest, "Asia/Shanghai");    // UTC+08:00
BASE_TIME_ZONE_FIXTURE(TimeUtilKolkataTest, "Asia/Kolkata");      // UTC+05:30
BASE_TIME_ZONE_FIXTURE(TimeUtilNewYorkTest, "America/New_York");  // UTC-05:00, summer -04:00
BASE_TIME_ZONE_FIXTURE(TimeUtilBerlinTest, "Europe/Berlin");      // UTC+01:00, summer +02:00
BASE_TIME_ZONE_FIXTURE(TimeUtilUtcTest, "UTC");

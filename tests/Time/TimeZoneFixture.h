// Runs a test in a chosen time zone: TZ is set and read again for the scope's lifetime, and the
// previous zone comes back afterwards (ctest runs each case in its own process; a direct run of
// the binary runs them all in one).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/CrtTime.h"

namespace testsupport {

class CTimeZoneScope {
 public:
  explicit CTimeZoneScope(const char* pszZone) {
    if (const char* pszOld = std::getenv("TZ")) m_strOld = pszOld;
    setenv("TZ", pszZone, 1);
    _tzset();
  }
  ~CTimeZoneScope() {
    if (m_strOld) {
      setenv("TZ", m_strOld->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    _tzset();
  }
  CTimeZoneScope(const CTimeZoneScope&) = delete;
  CTimeZoneScope& operator=(const CTimeZoneScope&) = delete;

 private:
  std::optional<std::string> m_strOld;
};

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
#define BASE_TIME_ZONE_FIXTURE(Name, Zone)      \
  class Name : public ::testing::Test {         \
   protected:                                   \
    ::testsupport::CTimeZoneScope m_zone{Zone}; \
  }

BASE_TIME_ZONE_FIXTURE(TimeUtilShanghaiTest, "Asia/Shanghai");    // UTC+08:00
BASE_TIME_ZONE_FIXTURE(TimeUtilKolkataTest, "Asia/Kolkata");      // UTC+05:30
BASE_TIME_ZONE_FIXTURE(TimeUtilNewYorkTest, "America/New_York");  // UTC-05:00, summer -04:00
BASE_TIME_ZONE_FIXTURE(TimeUtilBerlinTest, "Europe/Berlin");      // UTC+01:00, summer +02:00
BASE_TIME_ZONE_FIXTURE(TimeUtilUtcTest, "UTC");

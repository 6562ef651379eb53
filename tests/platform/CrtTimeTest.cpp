#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/CrtTime.h"
#include "tests/Time/TimeZoneFixture.h"
#include "tests/support/Platform.h"

using testsupport::CTimeZoneScope;
using testsupport::UtcSeconds;

namespace {

tm Fields(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond, int iIsDst) {
  tm fields{};
  fields.tm_year = iYear - 1900;
  fields.tm_mon = iMonth - 1;
  fields.tm_mday = iDay;
  fields.tm_hour = iHour;
  fields.tm_min = iMinute;
  fields.tm_sec = iSecond;
  fields.tm_isdst = iIsDst;
  return fields;
}

__int64 MkTime(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond, int iIsDst) {
  tm fields = Fields(iYear, iMonth, iDay, iHour, iMinute, iSecond, iIsDst);
  return _mktime64(&fields);
}

__int64 MkGmTime(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond) {
  tm fields = Fields(iYear, iMonth, iDay, iHour, iMinute, iSecond, 0);
  return _mkgmtime64(&fields);
}

}  // namespace

TEST(CrtTimeTest, ConversionsCoverTheWindowsRangeOnly) {
  CTimeZoneScope zone("Asia/Shanghai");
  if (!zone.Active())
    GTEST_SKIP() << "runs in a process started in "
                 << "Asia/Shanghai";
  EXPECT_EQ(0, MkGmTime(1970, 1, 1, 0, 0, 0));
  EXPECT_EQ(-1, MkGmTime(1969, 12, 31, 23, 59, 59));
  EXPECT_EQ(kCrtTimeMax, MkGmTime(3000, 12, 31, 23, 59, 59));
  EXPECT_EQ(-1, MkGmTime(3001, 1, 1, 0, 0, 0));
  EXPECT_EQ(0, MkTime(1970, 1, 1, 8, 0, 0, 0));
  EXPECT_EQ(-1, MkTime(1970, 1, 1, 7, 59, 59, 0));
  EXPECT_EQ(kCrtTimeMax, MkTime(3001, 1, 1, 7, 59, 59, 0));
  EXPECT_EQ(-1, MkTime(3001, 1, 1, 8, 0, 0, 0));
  tm extreme{};
  extreme.tm_year = extreme.tm_mon = extreme.tm_mday = -2147483647 - 1;
  extreme.tm_hour = extreme.tm_min = extreme.tm_sec = 2147483647;
  EXPECT_EQ(-1, _mktime64(&extreme));
  EXPECT_EQ(-1, _mkgmtime64(&extreme));

  for (const __int64 t : {static_cast<__int64>(-1), kCrtTimeMax + 1}) {
    SCOPED_TRACE(t);
    tm out{};
    EXPECT_EQ(22, _gmtime64_s(&out, &t));
    EXPECT_EQ(-1, out.tm_year);
    EXPECT_EQ(-1, out.tm_mday);
    EXPECT_EQ(22, _localtime64_s(&out, &t));
    EXPECT_EQ(-1, out.tm_hour);
    EXPECT_EQ(nullptr, _gmtime64(&t));
    EXPECT_EQ(nullptr, _localtime64(&t));
  }
  tm out{};
  EXPECT_EQ(22, _gmtime64_s(&out, nullptr));
  EXPECT_EQ(22, _localtime64_s(nullptr, &kCrtTimeMax));
  ASSERT_EQ(0, _localtime64_s(&out, &kCrtTimeMax));
  EXPECT_EQ(3001 - 1900, out.tm_year);
  EXPECT_EQ(7, out.tm_hour);
}

TEST(CrtTimeTest, MkGmTimeNormalisesTheFields) {
  tm fields = Fields(2024, 14, 0, 24, 0, -1, 5);
  EXPECT_EQ(UtcSeconds(2025, 2, 1) - 1, _mkgmtime64(&fields));
  EXPECT_EQ(125, fields.tm_year);
  EXPECT_EQ(0, fields.tm_mon);
  EXPECT_EQ(31, fields.tm_mday);
  EXPECT_EQ(23, fields.tm_hour);
  EXPECT_EQ(59, fields.tm_sec);
  EXPECT_EQ(5, fields.tm_wday);  // 2025-01-31 was a Friday
  EXPECT_EQ(30, fields.tm_yday);
  EXPECT_EQ(0, fields.tm_isdst);
  // Leap days, centuries and the 400-year rule.
  EXPECT_EQ(UtcSeconds(2000, 3, 1), MkGmTime(2000, 2, 30, 0, 0, 0));
  EXPECT_EQ(UtcSeconds(2100, 3, 1), MkGmTime(2100, 2, 29, 0, 0, 0));
  EXPECT_EQ(951782400, MkGmTime(2000, 2, 29, 0, 0, 0));
}

TEST(CrtTimeTest, BreakdownsMatchTheCalendar) {
  CTimeZoneScope zone("UTC");
  if (!zone.Active())
    GTEST_SKIP() << "runs in a process started in "
                 << "UTC";
  // Every few weeks over the range, our UTC breakdown agrees with the C library's local one
  // (UTC here), and mkgmtime takes both back.
  for (__int64 t = 0; t <= kCrtTimeMax; t += 86400 * 37 + 3671) {
    tm utc{};
    tm local{};
    ASSERT_EQ(0, _gmtime64_s(&utc, &t));
    ASSERT_EQ(0, _localtime64_s(&local, &t));
    ASSERT_EQ(local.tm_year, utc.tm_year) << t;
    ASSERT_EQ(local.tm_yday, utc.tm_yday) << t;
    ASSERT_EQ(local.tm_wday, utc.tm_wday) << t;
    ASSERT_EQ(local.tm_mday, utc.tm_mday) << t;
    ASSERT_EQ(local.tm_sec, utc.tm_sec) << t;
    ASSERT_EQ(t, _mkgmtime64(&utc)) << t;
    ASSERT_EQ(t, _mkgmtime64(&local)) << t;
  }
}

TEST(CrtTimeTest, MkTimeWithoutDstFlagTakesStandardTime) {
  CTimeZoneScope zone("Europe/Berlin");
  if (!zone.Active())
    GTEST_SKIP() << "runs in a process started in "
                 << "Europe/Berlin";
  const __int64 tNoonUtc = UtcSeconds(2024, 7, 1, 12);
  tm fields = Fields(2024, 7, 1, 14, 0, 0, 0);
  EXPECT_EQ(tNoonUtc + 3600, _mktime64(&fields));
  EXPECT_EQ(15, fields.tm_hour);  // rewritten as the local breakdown of the result
  EXPECT_EQ(1, fields.tm_isdst);
  EXPECT_EQ(tNoonUtc, MkTime(2024, 7, 1, 14, 0, 0, -1));
  EXPECT_EQ(tNoonUtc, MkTime(2024, 7, 1, 14, 0, 0, 1));
  EXPECT_EQ(UtcSeconds(2024, 1, 15, 13), MkTime(2024, 1, 15, 14, 0, 0, -1));
  EXPECT_EQ(UtcSeconds(2024, 1, 15, 13), MkTime(2024, 1, 15, 14, 0, 0, 0));
  long iWest = 0;
  EXPECT_EQ(0, _get_timezone(&iWest));
  EXPECT_EQ(-3600, iWest);
  EXPECT_EQ(22, _get_timezone(nullptr));
}

TEST(CrtTimeTest, ZoneComesFromTzAtEachRefresh) {
  struct Case {
    const char* pszZone;
    long iWest;
  };
  const Case kCases[] = {
      {"Asia/Shanghai", -28800}, {"Asia/Kolkata", -19800}, {"America/New_York", 18000}, {"UTC", 0}};
  int iRun = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszZone);
    CTimeZoneScope zone(c.pszZone);
    if (!zone.Active()) continue;
    ++iRun;
    long iWest = 1;
    _get_timezone(&iWest);
    EXPECT_EQ(c.iWest, iWest);
    const __int64 t = UtcSeconds(2024, 1, 15, 12);
    tm local{};
    ASSERT_EQ(0, _localtime64_s(&local, &t));
    EXPECT_EQ(t, MkTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, 0));
  }
  if (iRun == 0) GTEST_SKIP() << "no case is of the zone this process runs in";
}

TEST(CrtTimeTest, PerThreadBuffersAndClock) {
  const __int64 t = 86400;
  const tm* pMine = _gmtime64(&t);
  const tm* pOther = nullptr;
  std::thread([&pOther] {
    const __int64 tOther = 0;
    pOther = _gmtime64(&tOther);
  }).join();
  EXPECT_NE(pMine, pOther);
  EXPECT_EQ(2, pMine->tm_mday);

  __int64 stored = 0;
  const __int64 before = static_cast<__int64>(std::time(nullptr));
  const __int64 now = _time64(&stored);
  EXPECT_EQ(now, stored);
  EXPECT_LE(before, now);
  EXPECT_GE(before + 5, now);
}

namespace {

// TZ set to a value and read again for the scope's lifetime; afterwards TZ as it was (on
// Windows, where the test programs run without TZ, none), read again.
class CTzValue {
 public:
  explicit CTzValue(const char* pszValue) {
    if (const char* pszOld = std::getenv("TZ")) m_strOld = pszOld;
    Set(pszValue);
  }
  ~CTzValue() { Set(m_strOld ? m_strOld->c_str() : nullptr); }
  CTzValue(const CTzValue&) = delete;
  CTzValue& operator=(const CTzValue&) = delete;

 private:
  // Null removes TZ.
  static void Set(const char* pszValue) {
#if defined(_WIN32)
    _putenv_s("TZ", pszValue != nullptr ? pszValue : "");
#else
    if (pszValue != nullptr) {
      setenv("TZ", pszValue, 1);
    } else {
      unsetenv("TZ");
    }
#endif
    _tzset();
  }

  std::optional<std::string> m_strOld;
};

}  // namespace

// A three-letter name with an offset is read everywhere. Zone names and the rest of the POSIX
// syntax are read where the runtime says it reads them; elsewhere each is read as another zone
// (Asia/Tokyo as UTC, "<+0330>" as 330 hours, "AEST-10" as "AES" and a daylight name), which is
// why a caller must not hand them to that runtime.
TEST(CrtTimeTest, PosixZonesAreReadWhereTheRuntimeSaysSo) {
  struct Case {
    const char* pszTz;
    long iWest;
    bool bEverywhere;
  };
  const Case kCases[] = {
      {"JST-9", -32400, true},       {"IST-5:30", -19800, true},      {"EST+5", 18000, true},
      {"Asia/Tokyo", -32400, false}, {"<+0330>-3:30", -12600, false}, {"AEST-10", -36000, false},
  };
  const bool bPosix = Base::platform::CrtReadsPosixTimeZones();
  EXPECT_EQ(!testsupport::kWindows, bPosix);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszTz);
    CTzValue tz(c.pszTz);
    long iWest = 1;
    ASSERT_EQ(0, _get_timezone(&iWest));
    if (c.bEverywhere || bPosix) {
      EXPECT_EQ(c.iWest, iWest);
    } else {
      EXPECT_NE(c.iWest, iWest) << "read as it is meant, so the runtime reads more than it says";
    }
  }
}

// The local offset the crash handler reads without the C runtime agrees with the runtime's own
// local time, for TZ in the runtime's form and for the system's zone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/CrashHandler.h"
#include "tests/support/Platform.h"

namespace {

// Sets TZ for the process and the C runtime, and puts the earlier value back at the end.
class CTzScope {
 public:
  explicit CTzScope(const char* pszTz) {
    char szOld[256];
    const DWORD dwLength = ::GetEnvironmentVariableA("TZ", szOld, sizeof(szOld));
    m_bHad = dwLength > 0 && dwLength < sizeof(szOld);
    if (m_bHad) m_old = szOld;
    Set(pszTz);
  }
  ~CTzScope() { Set(m_bHad ? m_old.c_str() : ""); }
  CTzScope(const CTzScope&) = delete;
  CTzScope& operator=(const CTzScope&) = delete;

 private:
  static void Set(const char* pszTz) {
    _putenv((std::string("TZ=") + pszTz).c_str());
    ::SetEnvironmentVariableA("TZ", pszTz[0] != '\0' ? pszTz : nullptr);
    _tzset();
  }

  bool m_bHad = false;
  std::string m_old;
};

// The C runtime's offset east of UTC at t.
int32_t RuntimeOffsetAt(int64_t t) {
  const __time64_t tt = t;
  std::tm local{};
  std::tm utc{};
  if (_localtime64_s(&local, &tt) != 0 || _gmtime64_s(&utc, &tt) != 0) return INT32_MIN;
  utc.tm_isdst = 0;
  local.tm_isdst = 0;
  return static_cast<int32_t>(_mkgmtime64(&local) - _mkgmtime64(&utc));
}

}  // namespace

TEST(SafeLocalOffsetAtTest, FollowsTzAndTheSystemZoneAsTheRuntimeDoes) {
  // 2025-01-15 and 2025-07-15, 12:00 UTC.
  constexpr int64_t kWinter = 1736942400;
  constexpr int64_t kSummer = 1752580800;
  struct Case {
    const char* pszTz;
    int32_t iWinter;
    int32_t iSummer;
  };
  const Case kCases[] = {
      {"IST-5:30", 19800, 19800},
      {"CST-8", 28800, 28800},
      {"EST5EDT", -5 * 3600, -4 * 3600},
      {"NST3:30NDT", -(3 * 3600 + 1800), -(2 * 3600 + 1800)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszTz);
    CTzScope tz(c.pszTz);
    int32_t iOffset = 0;
    ASSERT_TRUE(Base::platform::SafeLocalOffsetAt(kWinter, &iOffset));
    EXPECT_EQ(c.iWinter, iOffset);
    ASSERT_TRUE(Base::platform::SafeLocalOffsetAt(kSummer, &iOffset));
    EXPECT_EQ(c.iSummer, iOffset);
  }
  // Hours of a year at odd seconds, across both changes, against the runtime itself.
  for (const char* pszTz : {"EST5EDT", "IST-5:30", ""}) {
    SCOPED_TRACE(pszTz[0] != '\0' ? pszTz : "the system's zone");
    // Windows' runtime applies the United States' rules to a daylight name, as documented;
    // Wine's applies none (its daylight time comes from the system's zone only).
    if (testsupport::IsWine() && std::string(pszTz) == "EST5EDT") continue;
    CTzScope tz(pszTz);
    for (int64_t t = kWinter; t < kWinter + 366 * 86400; t += 3600 + 7) {
      int32_t iOffset = 0;
      ASSERT_TRUE(Base::platform::SafeLocalOffsetAt(t, &iOffset));
      ASSERT_EQ(RuntimeOffsetAt(t), iOffset) << t;
    }
  }
}

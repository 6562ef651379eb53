// Runs a test in a chosen time zone: TZ is set and read again for the scope's lifetime, and the
// previous zone comes back afterwards (ctest runs each case in its own process; a direct run of
// the binary runs them all in one). On Windows a process keeps the zone it started in: there a
// scope is active only when the process started with TZ set to that zone (ctest starts those
// tests so, see base_add_test_suite), and a test does nothing in an inactive one.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/CrtTime.h"
#include "tests/support/Platform.h"

namespace testsupport {

class CTimeZoneScope {
 public:
  explicit CTimeZoneScope(const char* pszZone)
      : m_bActive(!kWindows || StartupTimeZone() == pszZone) {
    if (kWindows) return;
    if (const char* pszOld = std::getenv("TZ")) m_strOld = pszOld;
    setenv("TZ", pszZone, 1);
    _tzset();
  }
  ~CTimeZoneScope() {
    if (kWindows) return;
    if (m_strOld) {
      setenv("TZ", m_strOld->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    _tzset();
  }
  CTimeZoneScope(const CTimeZoneScope&) = delete;
  CTimeZoneScope& operator=(const CTimeZoneScope&) = delete;

  bool Active() const { return m_bActive; }

 private:
  bool m_bActive;
  std::optional<std::string> m_strOld;
};

}  // namespace testsupport

#include "tests/support/Platform.h"

#include <cstdlib>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testsupport {

bool IsWine() {
#if defined(_WIN32)
  static const bool s_bWine = [] {
    HMODULE hNtdll = ::GetModuleHandleA("ntdll.dll");
    return hNtdll != nullptr && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
  }();
  return s_bWine;
#else
  return false;
#endif
}

namespace {

std::string& TakenZone() {
  static std::string s_zone;
  return s_zone;
}

}  // namespace

void PrepareTestProcess() {
  if (const char* pszZone = std::getenv("TZ")) TakenZone() = pszZone;
#if defined(_WIN32)
  _putenv_s("TZ", "");
  _tzset();
#endif
}

const std::string& StartupTimeZone() { return TakenZone(); }

}  // namespace testsupport

// Force-included into the Windows test programs: the few POSIX C library calls the tests make to
// arrange their environment, in terms of the C runtime's own.
#pragma once

#include <stdlib.h>
#include <time.h>

inline int setenv(const char* pszName, const char* pszValue, int iOverwrite) {
  if (iOverwrite == 0 && getenv(pszName) != nullptr) return 0;
  return _putenv_s(pszName, pszValue) == 0 ? 0 : -1;
}

inline int unsetenv(const char* pszName) { return _putenv_s(pszName, "") == 0 ? 0 : -1; }

inline tm* localtime_r(const time_t* pTime, tm* pResult) {
  return localtime_s(pResult, pTime) == 0 ? pResult : nullptr;
}

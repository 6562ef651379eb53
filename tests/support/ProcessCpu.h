// CPU time the whole test process has used, for tests that tell an idle thread from a spinning
// one. std::clock() is that on POSIX systems but wall-clock time on Windows.
#pragma once

#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace testsupport {

inline double ProcessCpuSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& ft) {
    return static_cast<double>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                               ft.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

}  // namespace testsupport

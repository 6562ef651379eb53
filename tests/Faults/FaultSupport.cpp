#include "tests/Faults/FaultSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <filesystem>
#endif

namespace faults {

long OpenHandleCount() {
#if defined(_WIN32)
  DWORD nHandles = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &nHandles)) return -1;
  return static_cast<long>(nHandles);
#else
  std::error_code ec;
  long iCount = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++iCount;
  }
  return ec ? -1 : iCount;
#endif
}

}  // namespace faults

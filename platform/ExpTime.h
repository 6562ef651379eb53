// The exploded-time record of the runtime filled from a C runtime breakdown; shared by the
// backends, whose clocks differ only in how they break a time down.
#pragma once

#include <ctime>

#include "platform/tilo.h"

namespace Base::platform {

// Whole seconds (rounded down) and the microseconds 0..999999 past them of a time in
// microseconds since the epoch.
inline void SplitMicroseconds(int64_t iTime, int64_t* pSeconds, int32_t* pMicros) {
  int64_t iMicros = iTime % 1000000;
  int64_t iSeconds = iTime / 1000000;
  if (iMicros < 0) {
    iMicros += 1000000;
    iSeconds -= 1;
  }
  *pSeconds = iSeconds;
  *pMicros = static_cast<int32_t>(iMicros);
}

inline void FillExpTime(const tm& local, int32_t iMicros, int32_t iOffsetEast,
                        TILO_ExpTime* pResult) {
  pResult->tm_usec = iMicros;
  pResult->tm_sec = local.tm_sec;
  pResult->tm_min = local.tm_min;
  pResult->tm_hour = local.tm_hour;
  pResult->tm_mday = local.tm_mday;
  pResult->tm_mon = local.tm_mon;
  pResult->tm_year = local.tm_year;
  pResult->tm_wday = local.tm_wday;
  pResult->tm_yday = local.tm_yday;
  pResult->tm_isdst = local.tm_isdst;
  pResult->tm_gmtoff = iOffsetEast;
}

}  // namespace Base::platform

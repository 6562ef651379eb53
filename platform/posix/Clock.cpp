#include <time.h>

#include <atomic>

#include "platform/tilo.h"

namespace {

std::atomic<int64_t> g_iTestTickOffset{0};

}  // namespace

void TILO_Sleep(unsigned int iMilliseconds) {
  timespec ts{static_cast<time_t>(iMilliseconds / 1000),
              static_cast<long>(iMilliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t TILO_GetTimeTick64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 +
         g_iTestTickOffset.load(std::memory_order_relaxed);
}

void TILO_AdvanceTimeTickForTest(int64_t iMilliseconds) {
  g_iTestTickOffset.fetch_add(iMilliseconds, std::memory_order_relaxed);
}

int64_t TILO_TimeNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int TILO_ExpTimeFromTimeLocal(int64_t iTime, TILO_ExpTime* pResult) {
  if (pResult == nullptr) return -1;
  int64_t iSeconds = iTime / 1000000;
  int64_t iMicros = iTime % 1000000;
  if (iMicros < 0) {
    iMicros += 1000000;
    iSeconds -= 1;
  }
  const time_t t = static_cast<time_t>(iSeconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  pResult->tm_usec = static_cast<int32_t>(iMicros);
  pResult->tm_sec = local.tm_sec;
  pResult->tm_min = local.tm_min;
  pResult->tm_hour = local.tm_hour;
  pResult->tm_mday = local.tm_mday;
  pResult->tm_mon = local.tm_mon;
  pResult->tm_year = local.tm_year;
  pResult->tm_wday = local.tm_wday;
  pResult->tm_yday = local.tm_yday;
  pResult->tm_isdst = local.tm_isdst;
  pResult->tm_gmtoff = static_cast<int32_t>(local.tm_gmtoff);
  return 0;
}

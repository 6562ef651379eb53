/*
 * Provides a millisecond sleep, a monotonic millisecond tick, the wall clock in microseconds since
 * the Unix epoch, and the split of such a time into local calendar fields. The test offset is
 * added to the tick alone, so advancing it changes neither the wall clock nor how long a sleep
 * lasts.
 */
#include <time.h>

#include <atomic>

#include "platform/ExpTime.h"
#include "platform/tilo.h"

namespace {

std::atomic<int64_t> g_iTestTickOffset{0};

}  // namespace

void TILO_Sleep(unsigned int iMilliseconds) {
  timespec ts{static_cast<time_t>(iMilliseconds / 1000),
              static_cast<long>(iMilliseconds % 1000) * 1000000L};
  // A signal can cut the sleep short; nanosleep then stores the remaining time in ts, so the next
  // round waits only for the rest.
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
  int64_t iSeconds = 0;
  int32_t iMicros = 0;
  Base::platform::SplitMicroseconds(iTime, &iSeconds, &iMicros);
  const time_t t = static_cast<time_t>(iSeconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  Base::platform::FillExpTime(local, iMicros, static_cast<int32_t>(local.tm_gmtoff), pResult);
  return 0;
}

/*
 * Supplies sleeping, a monotonic millisecond tick, wall-clock microseconds and local-time fields
 * on Windows. The tick includes a process-wide offset that tests can move; the wall clock does
 * not.
 */
#include <windows.h>

#include <atomic>
#include <ctime>

#include "platform/CrtTime.h"
#include "platform/ExpTime.h"
#include "platform/tilo.h"

namespace {

// Relaxed order is enough for this counter, as no other data is published through it.
std::atomic<int64_t> g_iTestTickOffset{0};

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116444736000000000LL;

}  // namespace

void TILO_Sleep(unsigned int iMilliseconds) { ::Sleep(iMilliseconds); }

int64_t TILO_GetTimeTick64() {
  return static_cast<int64_t>(::GetTickCount64()) +
         g_iTestTickOffset.load(std::memory_order_relaxed);
}

void TILO_AdvanceTimeTickForTest(int64_t iMilliseconds) {
  g_iTestTickOffset.fetch_add(iMilliseconds, std::memory_order_relaxed);
}

int64_t TILO_TimeNow() {
  FILETIME ft;
  ::GetSystemTimePreciseAsFileTime(&ft);
  const int64_t iTicks =
      (static_cast<int64_t>(ft.dwHighDateTime) << 32) | static_cast<int64_t>(ft.dwLowDateTime);
  // Ten ticks make a microsecond: a count 25 above the epoch offset gives 2.
  return (iTicks - kFileTimeEpochOffset) / 10;
}

int TILO_ExpTimeFromTimeLocal(int64_t iTime, TILO_ExpTime* pResult) {
  if (pResult == nullptr) return -1;
  int64_t iSeconds = 0;
  int32_t iMicros = 0;
  Base::platform::SplitMicroseconds(iTime, &iSeconds, &iMicros);
  const __int64 t = iSeconds;
  tm local{};
  if (::_localtime64_s(&local, &t) != 0) return -1;
  // The runtime's tm has no offset field: the local fields read as UTC, minus the instant.
  const __int64 iOffsetEast = Base::platform::CivilSecondsFromFields(local) - iSeconds;
  // Where local time is one hour ahead of UTC, the fields read as UTC lie 3600 seconds past the
  // instant, so iOffsetEast is 3600.
  Base::platform::FillExpTime(local, iMicros, static_cast<int32_t>(iOffsetEast), pResult);
  return 0;
}

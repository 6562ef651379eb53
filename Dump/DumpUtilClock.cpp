// Local time for dump names without the C library at crash time: its local-time conversion takes
// locks and may read zone files. Where the platform reads the zone safely at the crash
// (Windows) its offset is used; elsewhere the zone's offsets are captured ahead of the crash
// into a table that the handler only reads.
#include <atomic>
#include <ctime>
#include <mutex>

#include "Base/CrtTime.h"
#include "Dump/DumpUtilInternal.h"
#include "platform/CrashHandler.h"
#include "platform/CrtTime.h"

namespace Base::details {

namespace {

// From this instant on (seconds since the epoch) local time is UTC + iOffset seconds.
struct ZoneSpan {
  int64_t iStart;
  int32_t iOffset;
};

constexpr int kMaxSpans = 128;
// Offsets are captured for this long after the capture; a crash later than that uses the last
// one known.
constexpr int64_t kHorizonSeconds = 10LL * 366 * 86400;
constexpr int64_t kStepSeconds = 86400;

struct ZoneTable {
  int iCount = 0;
  ZoneSpan spans[kMaxSpans];
};

// Two tables so that a capture never rewrites the one the handler may be reading.
ZoneTable g_tables[2];
std::atomic<int> g_iActiveTable{-1};
std::mutex g_prepareMutex;

void CivilFromDays(int64_t z, int64_t* pY, int* pM, int* pD) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *pD = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *pM = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *pY = yoe + era * 400 + (*pM <= 2 ? 1 : 0);
}

// The local zone's offset east of UTC at t, from the C runtime.
int32_t LocalOffset(int64_t t) {
  const __int64 tt = t;
  tm local{};
  if (_localtime64_s(&local, &tt) != 0) return 0;
  return static_cast<int32_t>(platform::CivilSecondsFromFields(local) - t);
}

// The first second in (lo, hi] whose offset differs from the offset at lo.
int64_t FindChange(int64_t lo, int64_t hi, int32_t iOffsetLo) {
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (LocalOffset(mid) == iOffsetLo) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

void Put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// The offset at t from the table PrepareDumpClock captured; 0 (UTC) before it ran.
int32_t CapturedOffset(int64_t t) {
  int32_t iOffset = 0;
  const int iTable = g_iActiveTable.load(std::memory_order_acquire);
  if (iTable < 0) return iOffset;
  const ZoneTable& table = g_tables[iTable];
  for (int i = 0; i < table.iCount && table.spans[i].iStart <= t; ++i) {
    iOffset = table.spans[i].iOffset;
  }
  return iOffset;
}

}  // namespace

void PrepareDumpClock() {
  std::lock_guard<std::mutex> lock(g_prepareMutex);
  _tzset();
  const int iTarget = g_iActiveTable.load(std::memory_order_acquire) == 0 ? 1 : 0;
  ZoneTable& table = g_tables[iTarget];
  // A day back, so that a clock set slightly back still finds its offset.
  int64_t t = static_cast<int64_t>(std::time(nullptr)) - kStepSeconds;
  const int64_t end = t + kHorizonSeconds;
  int32_t iOffset = LocalOffset(t);
  table.iCount = 0;
  table.spans[table.iCount++] = {INT64_MIN, iOffset};
  for (; t < end && table.iCount < kMaxSpans; t += kStepSeconds) {
    const int32_t iNext = LocalOffset(t + kStepSeconds);
    if (iNext == iOffset) continue;
    // Walk each change inside the step (a zone may pass through several offsets in a day).
    int64_t lo = t;
    while (table.iCount < kMaxSpans && LocalOffset(t + kStepSeconds) != iOffset) {
      const int64_t change = FindChange(lo, t + kStepSeconds, iOffset);
      iOffset = LocalOffset(change);
      table.spans[table.iCount++] = {change, iOffset};
      lo = change;
    }
  }
  g_iActiveTable.store(iTarget, std::memory_order_release);
}

void FormatDumpTime(int64_t t, char (&szOut)[15]) {
  if (t < 0) {
    for (int i = 0; i < 14; ++i) szOut[i] = '0';
    szOut[14] = '\0';
    return;
  }
  int32_t iOffset = 0;
  if (!platform::SafeLocalOffsetAt(t, &iOffset)) iOffset = CapturedOffset(t);
  const int64_t local = t + iOffset;
  int64_t days = local / 86400;
  int64_t secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, &year, &month, &day);
  const int y = static_cast<int>(year);
  Put2(szOut, y / 100);
  Put2(szOut + 2, y % 100);
  Put2(szOut + 4, month);
  Put2(szOut + 6, day);
  Put2(szOut + 8, static_cast<int>(secs / 3600));
  Put2(szOut + 10, static_cast<int>(secs / 60 % 60));
  Put2(szOut + 12, static_cast<int>(secs % 60));
  szOut[14] = '\0';
}

}  // namespace Base::details

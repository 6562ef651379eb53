// What a loop records about itself as it serves: its counters, the timing of its tasks when
// BASE_SLOW_TASK_MS or BASE_TRACE_FILE asks for it, and the lines and trace events that follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Base/LoopHealth.h"
#include "Base/MessageLoop.h"

namespace Base {
namespace details {

class CTraceRing;

enum class ETaskKind : uint8_t { kOrdinary, kPriority, kDelayed };

// One per loop. The counting and timing calls come from the serving thread only; Read() from
// any thread. Counters are atomics written with a plain load and store (one writer), so a
// reader sees each count whole and the serving thread pays no locked instruction.
class CLoopHealth {
 public:
  CLoopHealth();
  ~CLoopHealth();
  CLoopHealth(const CLoopHealth&) = delete;
  CLoopHealth& operator=(const CLoopHealth&) = delete;

  // As the serving thread enters the loop: reads the environment and, when it asks for timing
  // or a trace, names the loop (the loop object is alive and fully built at that point).
  void BeginServe(const CMessageLoopBase* pLoop);

  bool IsTiming() const { return m_bTiming; }

  void CountRun(ETaskKind kind) { Add(RunCounter(kind), 1); }
  void CountSentBack() { Add(m_iDelayedSentBack, 1); }
  void CountDroppedAtStop(uint64_t iCount) {
    if (iCount != 0) Add(m_iDroppedAtStop, iCount);
  }
  void CountBatch(size_t iTasks) {
    if (iTasks > m_iLargestBatch.load(std::memory_order_relaxed)) {
      m_iLargestBatch.store(iTasks, std::memory_order_relaxed);
    }
  }
  // One task of a batch of iBatch deleted unrun by the backlog rule.
  void CountDroppedByBacklog(size_t iBatch) {
    Add(m_iDroppedByBacklog, 1);
    ++m_iPendingDrops;
    m_iPendingBatch = iBatch;
  }
  // Reports the drops counted since the last report (a line, a trace event), if any and if asked.
  void ReportDrops() {
    if (m_iPendingDrops != 0) FlushDrops();
  }

  // Steady clock in nanoseconds; read only while timing.
  static uint64_t NowNs();
  // A task that started at iStartNs has just returned.
  void TaskTimed(const CTask& task, ETaskKind kind, uint64_t iStartNs);

  void Read(SLoopCounters* pCounters) const;

 private:
  static void Add(std::atomic<uint64_t>& count, uint64_t iBy) {
    count.store(count.load(std::memory_order_relaxed) + iBy, std::memory_order_relaxed);
  }
  std::atomic<uint64_t>& RunCounter(ETaskKind kind) {
    switch (kind) {
      case ETaskKind::kPriority:
        return m_iPriorityTasksRun;
      case ETaskKind::kDelayed:
        return m_iDelayedRuns;
      default:
        return m_iTasksRun;
    }
  }
  void FlushDrops();
  void KeepLongest(const std::string& strType, uint64_t iNs);

  std::atomic<uint64_t> m_iTasksRun{0};
  std::atomic<uint64_t> m_iPriorityTasksRun{0};
  std::atomic<uint64_t> m_iDelayedRuns{0};
  std::atomic<uint64_t> m_iDelayedSentBack{0};
  std::atomic<uint64_t> m_iDroppedByBacklog{0};
  std::atomic<uint64_t> m_iDroppedAtStop{0};
  std::atomic<uint64_t> m_iLargestBatch{0};
  std::atomic<uint64_t> m_iLongestNs{0};
  mutable std::mutex m_mtxLongest;  // the longest task's type, written only on a new longest
  std::string m_strLongest;

  // Serving thread only.
  bool m_bTiming = false;
  bool m_bLogSlow = false;
  uint64_t m_iSlowNs = 0;
  uint64_t m_iPendingDrops = 0;
  size_t m_iPendingBatch = 0;
  int m_iTid = 0;
  const char* m_pszLoopName = "";  // interned
  std::unique_ptr<CTraceRing, void (*)(CTraceRing*)> m_pTrace;
};

// The friend of CMessageLoopBase through which GetLoopCounters() reaches a loop's record.
class CLoopCountersReader {
 public:
  static bool Read(const CMessageLoopBase& loop, SLoopCounters* pCounters);
};

}  // namespace details
}  // namespace Base

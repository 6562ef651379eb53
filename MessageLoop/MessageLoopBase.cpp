#include <cassert>
#include <chrono>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "Base/MessageLoop.h"
#include "MessageLoop/CpuRelax.h"
#include "MessageLoop/IncomingQueue.h"
#include "MessageLoop/LoopEndTask.h"
#include "MessageLoop/LoopHealth.h"
#include "MessageLoop/ThreadStartSignal.h"
#include "platform/tilo.h"

namespace Base {

namespace {

// A batch longer than this loses its oldest tasks unrun, bounding how far a loop falls behind.
constexpr size_t kBacklogLimit = 200;
constexpr uint32_t kWaitTimeMs = 100;
// Without a wake-up event an idle loop looks at its queues this often.
constexpr unsigned int kNoEventPollMs = 10;
// How many tasks of a batch ahead the loop starts fetching a task object.
constexpr size_t kPrefetchAhead = 16;
// How long a loop that just ran tasks looks for more before it goes to sleep, and the shortest
// and longest pause between two looks (in spin-wait hints).
constexpr std::chrono::microseconds kSpinBeforeWait{50};
constexpr unsigned int kMinPauses = 8;
constexpr unsigned int kMaxPauses = 64;

using MsTimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::milliseconds>;

MsTimePoint NowMs() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now());
}

// Only the loop thread writes the batch and delayed counts (others just read them), so a plain
// store does where an atomic read-modify-write would cost a locked instruction per task.
inline void CountDown(std::atomic<uint32_t>& count) {
  // [count-before-head]: a task was counted when it was taken, so the count is never 0 here.
  assert(count.load(std::memory_order_relaxed) > 0);
  count.store(count.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

inline void CountUp(std::atomic<uint32_t>& count) {
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Decrements a counter when a step leaves, also when a task throws.
class CCountDown {
 public:
  explicit CCountDown(std::atomic<uint32_t>& count) : m_count(count) {}
  ~CCountDown() {
    if (m_bArmed) CountDown(m_count);
  }
  CCountDown(const CCountDown&) = delete;
  CCountDown& operator=(const CCountDown&) = delete;
  void Disarm() { m_bArmed = false; }

 private:
  std::atomic<uint32_t>& m_count;
  bool m_bArmed = true;
};

// A null task, or any task posted to a stopped loop, is refused; the loop owns the task either way.
bool Refused(CTask* pTask, const std::atomic<bool>& bStop) {
  if (pTask == nullptr) return true;
  if (!bStop.load(std::memory_order_acquire)) return false;
  delete pTask;
  return true;
}

// The loop whose Run() this thread is inside; a singleton's instance() asks for it while free()
// destroys that loop.
thread_local const CMessageLoopBase* t_pServedLoop = nullptr;

template <typename Queue>
void DeleteAll(Queue& queue, std::atomic<uint32_t>* pCount) {
  while (!queue.empty()) {
    delete queue.front();
    queue.pop_front();
    if (pCount != nullptr) CountDown(*pCount);
  }
}

}  // namespace

class CMessageLoopBase::CMessageLoopBaseImpl {
 public:
  CMessageLoopBaseImpl(std::atomic<bool>* pStop, uint32_t iWaitTime)
      : m_incoming(m_mtxQueue),
        m_hWakeEvent(TILO_CreateEvent(0)),
        m_pStop(pStop),
        m_iWaitTime(iWaitTime) {}

  // Deletes whatever is still queued: a post that raced Stop() may have landed after the drain.
  // The incoming queue goes first, once every post still on its way has stored its task: until
  // then such a post may still signal the event.
  ~CMessageLoopBaseImpl() {
    m_incoming.DeleteQueued();
    DeleteAll(m_quePriority, nullptr);
    for (size_t i = m_iRunNext; i < m_queRunWork.size(); ++i) delete m_queRunWork[i];
    DeleteAll(m_queRunDelay, nullptr);
    DeleteAll(m_queDelay, nullptr);
    TILO_CloseEvent(m_hWakeEvent.load(std::memory_order_relaxed));
  }

  CMessageLoopBaseImpl(const CMessageLoopBaseImpl&) = delete;
  CMessageLoopBaseImpl& operator=(const CMessageLoopBaseImpl&) = delete;

  bool Stopped() const { return m_pStop->load(std::memory_order_acquire); }

  // The incoming queue wakes the loop through IsAboutToSleep() and Wake(), and keeps the loop
  // alive until the wake-up call is done: a task may end the loop and its owner destroy it before
  // the post has returned.
  bool AppendWork(CTask* pTask, const CMessageLoopBase* pLoop) {
    try {
      m_incoming.Post(pTask, *this, t_pServedLoop != pLoop);
    } catch (const std::bad_alloc&) {
      delete pTask;
      return false;
    }
    return true;
  }

  bool AppendDelay(CDelayTask* pTask) {
    try {
      std::lock_guard<std::mutex> guard(m_mtxQueue);
      m_queDelay.push_back(pTask);
      m_bDelayPosted.store(true, std::memory_order_release);
    } catch (const std::bad_alloc&) {
      delete pTask;
      return false;
    }
    return true;
  }

  // Signals under the priority lock, which the loop needs to take the task: as for AppendWork.
  bool AppendPriority(CTask* pTask) {
    try {
      std::lock_guard<std::recursive_mutex> guard(m_mtxPriority);
      m_quePriority.push_back(pTask);
      m_iPriorityCount.fetch_add(1, std::memory_order_seq_cst);
      WakeIfWaiting();
    } catch (const std::bad_alloc&) {
      delete pTask;
      return false;
    }
    return true;
  }

  // Stop() from any thread. Under the queue lock, which the loop's drain takes before Run() can
  // return, so the loop's owner cannot destroy it while the stop is still using it.
  void Stop(std::atomic<bool>& bStop) {
    std::lock_guard<std::mutex> guard(m_mtxQueue);
    bStop.store(true, std::memory_order_release);
    m_iRunThreadId.store(0, std::memory_order_relaxed);
    TILO_Event hEvent = m_hWakeEvent.load(std::memory_order_acquire);
    if (hEvent != nullptr) TILO_SetEvent(hEvent);
  }

  // The loop announces in m_bMayWait that it is about to sleep and then looks at the queues once
  // more, so a post that misses the flag is seen by that look, and a post that sees it signals.
  // Busy loops thus take posts without a single event call.
  bool IsAboutToSleep() const { return m_bMayWait.load(std::memory_order_seq_cst); }

  void Wake() const {
    TILO_Event hEvent = m_hWakeEvent.load(std::memory_order_acquire);
    if (hEvent != nullptr) TILO_SetEvent(hEvent);
  }

  void WakeIfWaiting() const {
    if (IsAboutToSleep()) Wake();
  }

  // Ordinary tasks posted and not yet finished (run, discarded or drained).
  unsigned int WorkTaskCount() const {
    return static_cast<unsigned int>(m_incoming.SizeWithTaken(m_iRunWorkCount));
  }

  void ReloadWorkQueue() {
    if (m_iRunNext == m_queRunWork.size()) {
      m_queRunWork.clear();
      m_iRunNext = 0;
    }
    const size_t iBefore = m_queRunWork.size();
    // Usually the batch is empty here; only after a task threw out of Run() does the rest of that
    // batch stay in front of the new tasks.
    m_incoming.TakeAll(m_queRunWork, false, m_iRunWorkCount);
    if (m_queRunWork.size() != iBefore) {
      m_bBusy = true;
      m_health.CountBatch(m_queRunWork.size() - m_iRunNext);
    }
    if (!m_bDelayPosted.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(m_mtxQueue);
    m_bDelayPosted.store(false, std::memory_order_relaxed);
    while (!m_queDelay.empty()) {
      m_queRunDelay.push_back(m_queDelay.front());
      m_queDelay.pop_front();
      CountUp(m_iRunDelayCount);
    }
  }

  void WaitForWork() {
    if (!HasWakeEvent()) {
      // No event to block on (none could be made): poll in short sleeps rather than spin.
      TILO_Sleep(kNoEventPollMs);
      return;
    }
    // A loop that just ran tasks is likely to get more within microseconds; looking for them a
    // little while is far cheaper than a sleep and a wake-up. The looks read what posts write
    // anyway, not the ticket counter, whose cache line then stays with the posting thread.
    // Looking stops paying when posts come further apart than that: the loop then sleeps at
    // once, and looks again once a sleep has been cut short that soon.
    const bool bWasBusy = m_bBusy;
    m_bBusy = false;
    if (bWasBusy && m_bSpinPays) {
      if (SpinForWork()) return;
      m_bSpinPays = false;
    }
    // [announce-then-look]: announced before the last look (HasWork()).
    assert(!m_bMayWait.load(std::memory_order_relaxed));
    m_bMayWait.store(true, std::memory_order_seq_cst);
    // The event resets itself when a wait takes its signal; only a wait that ended otherwise
    // leaves a signal to clear (one that came just too late for it).
    bool bSignalled = false;
    TILO_Event hEvent = m_hWakeEvent.load(std::memory_order_relaxed);
    if (!HasWork()) {
      const auto start = std::chrono::steady_clock::now();
      bSignalled = TILO_WaitForSingleObject(hEvent, m_iWaitTime) == 0;
      if (bSignalled && std::chrono::steady_clock::now() - start < kSpinBeforeWait) {
        m_bSpinPays = true;
      }
    } else if (!m_incoming.HasTakeable()) {
      // A post holds its ticket but has not stored its task yet; it will in a moment.
      std::this_thread::yield();
    }
    m_bMayWait.store(false, std::memory_order_relaxed);
    if (!bSignalled) TILO_ResetEvent(hEvent);
  }

  // Recursive lock: a priority task may post (or count) priority tasks on its own loop.
  void ProcessPriorityQue() {
    if (m_iPriorityCount.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::recursive_mutex> guard(m_mtxPriority);
    while (!m_quePriority.empty()) {
      std::unique_ptr<CTask> pTask(m_quePriority.front());
      m_quePriority.pop_front();
      m_iPriorityCount.fetch_sub(1, std::memory_order_relaxed);
      RunTask(*pTask, details::ETaskKind::kPriority);
      pTask.reset();
      if (Stopped()) break;
    }
  }

  void RunBatch() {
    while (m_iRunNext < m_queRunWork.size()) {
      ProcessPriorityQue();
      if (m_bOrphaned) return;
      // The tasks were written by the posting threads: fetching a few ahead hides the misses.
      if (m_iRunNext + kPrefetchAhead < m_queRunWork.size()) {
        BASE_PREFETCH_FOR_WRITE(m_queRunWork[m_iRunNext + kPrefetchAhead]);
      }
      CCountDown countDown(m_iRunWorkCount);
      std::unique_ptr<CTask> pTask(m_queRunWork[m_iRunNext++]);
      const size_t iLeft = m_queRunWork.size() - m_iRunNext;
      if (iLeft < kBacklogLimit || details::IsLoopEndTask(pTask.get())) {
        m_health.ReportDrops();
        RunTask(*pTask, details::ETaskKind::kOrdinary);
      } else {
        m_health.CountDroppedByBacklog(m_queRunWork.size());
      }
      pTask.reset();
      if (Stopped()) break;
    }
    m_health.ReportDrops();
  }

  void RunDelayedPass() {
    const MsTimePoint now = NowMs();
    if (now - m_tpLastDelayPass < std::chrono::milliseconds(m_iWaitTime)) return;
    struct CPassEnd {
      MsTimePoint& last;
      MsTimePoint now;
      ~CPassEnd() { last = now; }
    } passEnd{m_tpLastDelayPass, now};
    for (size_t n = m_queRunDelay.size(); n > 0; --n) {
      ProcessPriorityQue();
      if (m_bOrphaned) return;
      CCountDown countDown(m_iRunDelayCount);
      std::unique_ptr<CDelayTask> pTask(m_queRunDelay.front());
      m_queRunDelay.pop_front();
      RunTask(*pTask, details::ETaskKind::kDelayed);
      if (pTask->IsStillDelay()) {
        m_health.CountSentBack();
        m_queRunDelay.push_back(pTask.get());
        pTask.release();
        countDown.Disarm();
      }
      pTask.reset();
      if (Stopped()) break;
    }
  }

  void Drain() {
    std::deque<CTask*> quePriority;
    {
      std::lock_guard<std::recursive_mutex> guard(m_mtxPriority);
      quePriority.swap(m_quePriority);
      m_iPriorityCount.store(0, std::memory_order_relaxed);
    }
    m_health.CountDroppedAtStop(quePriority.size() + (m_queRunWork.size() - m_iRunNext) +
                                m_queRunDelay.size());
    DeleteAll(quePriority, nullptr);
    while (m_iRunNext < m_queRunWork.size()) {
      delete m_queRunWork[m_iRunNext++];
      CountDown(m_iRunWorkCount);
    }
    DeleteAll(m_queRunDelay, &m_iRunDelayCount);
    std::vector<CTask*> queWork;
    std::deque<CDelayTask*> queDelay;
    {
      std::lock_guard<std::mutex> guard(m_mtxQueue);
      // Counted as the batch until deleted, so the count never drops below what is still there.
      m_incoming.TakeAll(queWork, true, m_iRunWorkCount);
      queDelay.swap(m_queDelay);
      m_bDelayPosted.store(false, std::memory_order_relaxed);
    }
    m_health.CountDroppedAtStop(queWork.size() + queDelay.size());
    // Deleted outside the lock: a task's destructor may post (and be refused).
    for (CTask* pTask : queWork) {
      delete pTask;
      CountDown(m_iRunWorkCount);
    }
    DeleteAll(queDelay, nullptr);
    // Every task taken was deleted and counted down.
    assert(m_iRunWorkCount.load(std::memory_order_relaxed) == 0);
    assert(m_iRunDelayCount.load(std::memory_order_relaxed) == 0);
  }

  // The loop's Run(). Touches only this record once a task has started, so a task may destroy
  // the loop object it runs on: the destructor then hands the record over (Orphan()) and the
  // record deletes itself when the serving thread leaves.
  void Serve(std::mutex& runMutex, const CMessageLoopBase* pLoop) {
    runMutex.lock();
    m_iServingThread.store(TILO_GetCurrentThreadId(), std::memory_order_relaxed);
    struct CLeave {
      CMessageLoopBaseImpl* pImpl;
      std::mutex& runMutex;
      const CMessageLoopBase* pOuterLoop;
      ~CLeave() {
        t_pServedLoop = pOuterLoop;
        if (pImpl->m_bOrphaned) {
          delete pImpl;
          return;
        }
        pImpl->m_iServingThread.store(0, std::memory_order_relaxed);
        runMutex.unlock();
      }
    } leave{this, runMutex, t_pServedLoop};
    t_pServedLoop = pLoop;
    m_health.BeginServe(pLoop);
    while (!Stopped()) {
      ReloadWorkQueue();
      if (m_iRunNext == m_queRunWork.size()) WaitForWork();
      // Once a task has destroyed the loop object nothing more runs; the rest is deleted.
      ProcessPriorityQue();
      if (m_bOrphaned) break;
      RunBatch();
      if (m_bOrphaned) break;
      RunDelayedPass();
    }
    Drain();
  }

  bool IsServedByCallingThread() const {
    return m_iServingThread.load(std::memory_order_relaxed) == TILO_GetCurrentThreadId();
  }

  // Called by the loop's destructor on the serving thread, which holds the run lock (the
  // destructor releases it). The loop then sees itself stopped and leaves after the current task.
  void Orphan() {
    t_pServedLoop = nullptr;
    m_bOrphaned = true;
    m_pStop = &m_bOrphanStop;
  }

  mutable std::mutex m_mtxQueue;  // the overflow of the incoming queue and m_queDelay
  details::CIncomingQueue m_incoming;
  std::deque<CDelayTask*> m_queDelay;
  std::vector<CTask*> m_queRunWork;  // the batch; [m_iRunNext, end) is still to come
  std::deque<CDelayTask*> m_queRunDelay;
  std::atomic<uint32_t> m_iRunWorkCount{0};
  std::atomic<uint32_t> m_iRunDelayCount{0};
  MsTimePoint m_tpLastDelayPass{};
  std::deque<CTask*> m_quePriority;
  mutable std::recursive_mutex m_mtxPriority;
  std::atomic<int32_t> m_iRunThreadId{0};

 private:
  // Counted before the run, so a task that throws still counts as run.
  void RunTask(CTask& task, details::ETaskKind kind) {
    m_health.CountRun(kind);
    if (!m_health.IsTiming()) {
      task.Run();
      return;
    }
    const uint64_t iStartNs = details::CLoopHealth::NowNs();
    task.Run();
    m_health.TaskTimed(task, kind, iStartNs);
  }

  // The event is made at construction; if that failed for lack of memory, each idle wait tries
  // again.
  bool HasWakeEvent() {
    if (m_hWakeEvent.load(std::memory_order_relaxed) != nullptr) return true;
    TILO_Event hEvent = TILO_CreateEvent(0);
    if (hEvent == nullptr) return false;
    m_hWakeEvent.store(hEvent, std::memory_order_release);
    return true;
  }

  // Sequentially consistent: the last look before a sleep, after m_bMayWait is announced.
  bool HasWork() const {
    return m_incoming.HasPending() || m_iPriorityCount.load(std::memory_order_seq_cst) != 0 ||
           Stopped();
  }

  // Looks for work for a short while, backing off so that a posting thread can queue a few tasks
  // between the looks (each look takes the cache line the poster writes next). True when some
  // came.
  bool SpinForWork() {
    const auto deadline = std::chrono::steady_clock::now() + kSpinBeforeWait;
    unsigned int iPauses = kMinPauses;
    for (;;) {
      for (unsigned int i = 0; i < iPauses; ++i) details::CpuRelax();
      if (m_incoming.HasTakeable() || m_iPriorityCount.load(std::memory_order_relaxed) != 0 ||
          Stopped()) {
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (iPauses < kMaxPauses) iPauses *= 2;
    }
  }

  // Read by every post: kept off the lines the loop writes for each task.
  alignas(64) std::atomic<bool> m_bMayWait{false};
  std::atomic<TILO_Event> m_hWakeEvent;
  alignas(64) std::atomic<uint32_t> m_iPriorityCount{0};  // m_quePriority's length, lock-free
  alignas(64) std::atomic<bool> m_bDelayPosted{false};    // m_queDelay may hold tasks
  size_t m_iRunNext = 0;
  bool m_bBusy = false;                  // tasks were taken since the last wait
  bool m_bSpinPays = true;               // the last look for work before a sleep found some
  std::atomic<int> m_iServingThread{0};  // kernel id of the thread inside Serve(), 0 for none
  std::atomic<bool>* m_pStop;            // the loop's m_bStop, or m_bOrphanStop once orphaned
  std::atomic<bool> m_bOrphanStop{true};
  bool m_bOrphaned = false;  // written and read on the serving thread only
  const uint32_t m_iWaitTime;

 public:
  // Written by the serving thread for every task: on lines of its own, away from those the
  // posting threads write.
  alignas(64) details::CLoopHealth m_health;
};

CMessageLoopBase::CMessageLoopBase()
    : m_bStop(true),
      m_iWaitTime(kWaitTimeMs),
      m_pImpl(new CMessageLoopBaseImpl(&m_bStop, m_iWaitTime)) {}

CMessageLoopBase::~CMessageLoopBase() {
  if (m_pImpl->IsServedByCallingThread()) {
    m_pImpl->Orphan();
    m_runMutex.unlock();
    return;
  }
  delete m_pImpl;
}

// Once a task is queued the loop may run it, stop and be destroyed at any moment (the task may
// end the loop), so the posts return without touching *this after the append.
bool CMessageLoopBase::PostTask(CTask* pTask) {
  if (Refused(pTask, m_bStop)) return false;
  return m_pImpl->AppendWork(pTask, this);
}

bool CMessageLoopBase::PostPriorityTask(CTask* pTask) {
  if (Refused(pTask, m_bStop)) return false;
  return m_pImpl->AppendPriority(pTask);
}

bool CMessageLoopBase::PostDelayTask(CDelayTask* pTask) {
  if (Refused(pTask, m_bStop)) return false;
  return m_pImpl->AppendDelay(pTask);
}

unsigned int CMessageLoopBase::GetWorkTaskCount() const {
  std::lock_guard<std::mutex> guard(m_pImpl->m_mtxQueue);
  return m_pImpl->WorkTaskCount();
}

unsigned int CMessageLoopBase::GetWorkDelayTaskCount() const {
  std::lock_guard<std::mutex> guard(m_pImpl->m_mtxQueue);
  return m_pImpl->m_iRunDelayCount.load(std::memory_order_relaxed) +
         static_cast<unsigned int>(m_pImpl->m_queDelay.size());
}

unsigned int CMessageLoopBase::GetPriorityTaskCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_pImpl->m_mtxPriority);
  return static_cast<unsigned int>(m_pImpl->m_quePriority.size());
}

void CMessageLoopBase::Stop() { m_pImpl->Stop(m_bStop); }

void CMessageLoopBase::Quit() {
  if (m_bStop.load(std::memory_order_acquire)) return;
  class QuitTask : public details::CLoopEndTask {
   public:
    explicit QuitTask(CMessageLoopBase* pLoop) : m_pLoop(pLoop) {}
    bool Run() override {
      m_pLoop->m_bStop.store(true, std::memory_order_release);
      return true;
    }

   private:
    CMessageLoopBase* m_pLoop;
  };
  PostTask(new QuitTask(this));
}

void CMessageLoopBase::Run() {
  m_pImpl->m_iRunThreadId.store(TILO_GetCurrentThreadId(), std::memory_order_relaxed);
  // Only now may a waiting Start() return: a Stop() right after it must find the id to clear.
  details::CThreadStartSignal::SignalPendingForThisThread();
  // Nothing of *this may be touched after Serve(): a task may have destroyed the loop.
  m_pImpl->Serve(m_runMutex, this);
}

int CMessageLoopBase::GetRunThreadID() {
  return m_pImpl->m_iRunThreadId.load(std::memory_order_relaxed);
}

unsigned long CMessageLoopBase::ThreadID() { return 0; }

// A Run() override that drives the engine itself through these steps has entered its loop by
// its first step: a waiting Start() may return from then on.
void CMessageLoopBase::ReloadWorkQueue() {
  details::CThreadStartSignal::SignalPendingForThisThread();
  m_pImpl->ReloadWorkQueue();
}

void CMessageLoopBase::ProcessPriorityQue() {
  details::CThreadStartSignal::SignalPendingForThisThread();
  m_pImpl->ProcessPriorityQue();
}

namespace details {

const CMessageLoopBase* CurrentlyServedLoop() { return t_pServedLoop; }

bool CLoopCountersReader::Read(const CMessageLoopBase& loop, SLoopCounters* pCounters) {
  loop.m_pImpl->m_health.Read(pCounters);
  return true;
}

namespace {
thread_local CThreadStartSignal* t_pPendingStart = nullptr;
}  // namespace

void CThreadStartSignal::SetPendingForThisThread(CThreadStartSignal* pSignal) {
  t_pPendingStart = pSignal;
}

void CThreadStartSignal::SignalPendingForThisThread() {
  CThreadStartSignal* pSignal = t_pPendingStart;
  if (pSignal == nullptr) return;
  t_pPendingStart = nullptr;
  pSignal->Set();
}

}  // namespace details

bool GetLoopCounters(const CMessageLoopBase* pLoop, SLoopCounters* pCounters) {
  if (pLoop == nullptr || pCounters == nullptr) return false;
  return details::CLoopCountersReader::Read(*pLoop, pCounters);
}

}  // namespace Base

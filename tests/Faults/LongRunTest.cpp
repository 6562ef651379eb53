// A named worker loop runs a great many posted tasks while it is quit and started again and
// producer threads come and go. No task may be lost (neither run nor deleted) or run twice, and
// the process's resident memory must stay flat once warm. Tasks the loop deletes unrun by
// design are counted on their own: posts refused while the loop is stopped, the oldest tasks
// of a batch beyond 200 (the backlog rule) and those queued behind a quit (the drain). What the
// scenario saw run and deleted must equal what the loop itself counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Base/LoopHealth.h"
#include "Base/MessageLoop.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/Platform.h"

namespace {

using Loop = Base::CMessageLoopForNotify;

struct CCounts {
  std::atomic<uint64_t> iCreated{0};
  std::atomic<uint64_t> iDestroyed{0};
  std::atomic<uint64_t> iRuns{0};
  std::atomic<uint64_t> iTwice{0};
  std::atomic<uint64_t> iRefused{0};
  std::atomic<uint64_t> iBacklog{0};
  std::atomic<uint64_t> iDrained{0};
  // Set by the marker task posted right before each quit: tasks deleted unrun after it are
  // the drain's, those before the backlog rule's.
  std::atomic<bool> bQuitting{false};
  // The markers themselves, which the loop counts as it counts every task.
  std::atomic<uint64_t> iMarkersRun{0};
  std::atomic<uint64_t> iMarkersUnrun{0};
};
CCounts g_counts;
// True on a producer thread while it is inside PostTask: a task deleted then is a refused one
// (queued tasks are deleted on the loop's thread).
thread_local bool t_bPosting = false;

class CTrackedTask : public Base::CTask {
 public:
  CTrackedTask() { g_counts.iCreated.fetch_add(1, std::memory_order_relaxed); }
  ~CTrackedTask() override {
    if (t_bPosting) {
      g_counts.iRefused.fetch_add(1, std::memory_order_relaxed);
    } else if (!m_bRan) {
      (g_counts.bQuitting.load(std::memory_order_acquire) ? g_counts.iDrained : g_counts.iBacklog)
          .fetch_add(1, std::memory_order_relaxed);
    }
    g_counts.iDestroyed.fetch_add(1, std::memory_order_release);
  }
  bool Run() override {
    if (m_bRan) g_counts.iTwice.fetch_add(1, std::memory_order_relaxed);
    m_bRan = true;
    g_counts.iRuns.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

 private:
  bool m_bRan = false;
};

class CQuitMarker : public Base::CTask {
 public:
  ~CQuitMarker() override {
    (m_bRan ? g_counts.iMarkersRun : g_counts.iMarkersUnrun).fetch_add(1);
    g_counts.bQuitting.store(true, std::memory_order_release);
  }
  bool Run() override {
    m_bRan = true;
    return true;
  }

 private:
  bool m_bRan = false;
};

uint64_t InFlight() {
  return g_counts.iCreated.load(std::memory_order_relaxed) -
         g_counts.iDestroyed.load(std::memory_order_acquire);
}

long ResidentKiB() {
  std::FILE* pFile = std::fopen("/proc/self/statm", "r");
  if (pFile == nullptr) return -1;
  long iPages = 0;
  long iResident = 0;
  const int iRead = std::fscanf(pFile, "%ld %ld", &iPages, &iResident);
  std::fclose(pFile);
  return iRead == 2 ? iResident * 4 : -1;
}

// Posts nTasks, keeping at most g_iMaxInFlight tasks alive (at most kMaxInFlight), so the
// memory measured is the library's and not a queue the producers outran. The limit changes
// from round to round: below 200 nearly every task runs, far above it the backlog rule deletes
// most of them.
constexpr uint64_t kMaxInFlight = 200000;
std::atomic<uint64_t> g_iMaxInFlight{kMaxInFlight};

void Produce(Loop* pLoop, uint64_t nTasks) {
  for (uint64_t i = 0; i < nTasks; ++i) {
    while (InFlight() > g_iMaxInFlight.load(std::memory_order_relaxed)) std::this_thread::yield();
    auto* pTask = new CTrackedTask;
    t_bPosting = true;
    pLoop->PostTask(pTask);
    t_bPosting = false;
  }
}

}  // namespace

TEST(LongRunTest, NamedLoopRunsEveryTaskOnceAndStaysFlat) {
  const std::string name = "long-run";
  if (testsupport::kWindows) {
    faults::PrintSkipped(name, "resident memory is read from /proc here");
    GTEST_SKIP();
  }
  // The short form posts two million tasks; BASE_FAULTS_TASKS asks for more.
  const uint64_t nTotal = faults::EnvNumber("BASE_FAULTS_TASKS", 2000000);
  faults::CBudget budget(0);
  std::mt19937_64 random = faults::MakeRandom(name);
  Loop* pLoop = singleton<Loop>::instance();
  // The loop's counters cover its whole life; the scenario compares what it adds to them.
  Base::SLoopCounters before;
  ASSERT_TRUE(Base::GetLoopCounters(pLoop, &before));
  ASSERT_TRUE(pLoop->Start());
  uint64_t nQuits = 0;
  uint64_t nPosted = 0;
  long iWarmKiB = -1;
  long iPeakKiB = 0;
  uint64_t nRestarts = 0;
  faults::CFigures f;
  while (nPosted < nTotal && budget.More(0)) {
    // Producers come and go: one to four threads for a round of up to 200000 tasks.
    const unsigned nProducers = static_cast<unsigned>(faults::Uniform(random, 1, 4));
    const uint64_t nEach = faults::Uniform(random, 1000, 50000);
    const uint64_t iLimits[] = {100, 190, 1000, 20000, kMaxInFlight};
    g_iMaxInFlight.store(iLimits[faults::Uniform(random, 0, 4)]);
    std::vector<std::thread> producers;
    for (unsigned i = 0; i < nProducers; ++i) producers.emplace_back(Produce, pLoop, nEach);
    // Now and then the loop is quit while they post, and started again.
    if (faults::Uniform(random, 0, 7) == 0) {
      g_counts.bQuitting.store(false);
      pLoop->PostTask(new CQuitMarker);
      pLoop->Quit();
      ++nQuits;
      ++nRestarts;
      g_counts.bQuitting.store(false);
      if (!pLoop->Start()) ADD_FAILURE() << "the loop did not start again";
    }
    for (std::thread& producer : producers) producer.join();
    nPosted += nProducers * nEach;
    ++f.iCycles;
    const long iKiB = ResidentKiB();
    if (iWarmKiB < 0 && nPosted >= nTotal / 10) iWarmKiB = iKiB;
    if (iWarmKiB >= 0 && iKiB > iPeakKiB) iPeakKiB = iKiB;
  }
  pLoop->Quit();
  ++nQuits;
  // Every producer has ended and the loop's thread has drained and ended: its counts are final.
  Base::SLoopCounters after;
  ASSERT_TRUE(Base::GetLoopCounters(pLoop, &after));
  singleton<Loop>::free();
  const uint64_t nLoopRun = after.iTasksRun - before.iTasksRun;
  const uint64_t nLoopBacklog = after.iDroppedByBacklog - before.iDroppedByBacklog;
  const uint64_t nLoopDrained = after.iDroppedAtStop - before.iDroppedAtStop;
  // Every task is deleted once its loop is gone.
  f.iFaults = nRestarts;
  f.iLost = g_counts.iCreated.load() - g_counts.iDestroyed.load() + g_counts.iTwice.load();
  // What the loop ran is the tasks, the markers and one quit task per Quit() (the backlog rule
  // never deletes a quit task); what it deleted unrun is the tasks and markers seen deleted on
  // its thread. A difference either way is a task lost or run without being seen.
  const uint64_t nSeenRun = g_counts.iRuns.load() + g_counts.iMarkersRun.load() + nQuits;
  const uint64_t nSeenUnrun =
      g_counts.iBacklog.load() + g_counts.iDrained.load() + g_counts.iMarkersUnrun.load();
  const uint64_t nLoopUnrun = nLoopBacklog + nLoopDrained;
  f.iLost += (nSeenRun > nLoopRun ? nSeenRun - nLoopRun : nLoopRun - nSeenRun) +
             (nSeenUnrun > nLoopUnrun ? nSeenUnrun - nLoopUnrun : nLoopUnrun - nSeenUnrun);
  // Flat: the peak after warm-up (a tenth of the tasks) stays within 64 MiB of the warm size,
  // while the tasks alive at a time (at most kMaxInFlight) take about 16 MiB. A sanitizer holds
  // freed memory back for a while, so there it is not measured.
  if (!faults::kSanitized && iWarmKiB >= 0 && iPeakKiB > iWarmKiB + 64 * 1024) {
    f.iLeaked = static_cast<uint64_t>(iPeakKiB - iWarmKiB);
  }
  const uint64_t nUnrun =
      g_counts.iRefused.load() + g_counts.iBacklog.load() + g_counts.iDrained.load();
  faults::PrintFigures(
      name, f,
      "tasks " + std::to_string(g_counts.iCreated.load()) + ", run " +
          std::to_string(g_counts.iRuns.load()) + ", run twice " +
          std::to_string(g_counts.iTwice.load()) + ", refused while stopped " +
          std::to_string(g_counts.iRefused.load()) + ", deleted unrun by the backlog rule " +
          std::to_string(g_counts.iBacklog.load()) + ", by the drain after a quit " +
          std::to_string(g_counts.iDrained.load()) + ", loop counted run " +
          std::to_string(nLoopRun) + " (" + std::to_string(nQuits) + " quit tasks, " +
          std::to_string(g_counts.iMarkersRun.load() + g_counts.iMarkersUnrun.load()) +
          " markers), deleted by the backlog rule " + std::to_string(nLoopBacklog) + ", at stop " +
          std::to_string(nLoopDrained) + ", quit and started again " + std::to_string(nRestarts) +
          (faults::kSanitized ? std::string(", resident memory not measured under the sanitizer")
                              : ", resident KiB warm " + std::to_string(iWarmKiB) + " peak " +
                                    std::to_string(iPeakKiB)));
  EXPECT_EQ(g_counts.iCreated.load(), g_counts.iRuns.load() + nUnrun - g_counts.iTwice.load());
  EXPECT_EQ(nSeenRun, nLoopRun);
  EXPECT_EQ(nSeenUnrun, nLoopUnrun);
  faults::ExpectClean(f);
}

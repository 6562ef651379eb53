#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Base/MessageLoop.h"

namespace {

constexpr int kTasksPerProducer = 100000;
constexpr int kProducers = 8;

// One deletion counter per task id: every posted task must be deleted exactly once.
struct CLedger {
  explicit CLedger(size_t iTasks) : deletions(new std::atomic<uint8_t>[iTasks]) {
    for (size_t i = 0; i < iTasks; ++i) deletions[i].store(0, std::memory_order_relaxed);
  }
  // Kept per id because the total alone would balance if one task were deleted twice and another
  // never.
  std::unique_ptr<std::atomic<uint8_t>[]> deletions;
  std::atomic<int> iCreated{0};
  std::atomic<int> iDeleted{0};
  std::atomic<int> iRun{0};
};

class CLedgerTask : public Base::CTask {
 public:
  CLedgerTask(CLedger& ledger, int iId) : m_ledger(ledger), m_iId(iId) { ++m_ledger.iCreated; }
  ~CLedgerTask() override {
    m_ledger.deletions[m_iId].fetch_add(1, std::memory_order_relaxed);
    ++m_ledger.iDeleted;
  }
  bool Run() override {
    ++m_ledger.iRun;
    return true;
  }

 private:
  CLedger& m_ledger;
  int m_iId;
};

// Stays delayed for a few passes, or for good (then only a drain deletes it).
class CLedgerDelayTask : public Base::CDelayTask {
 public:
  CLedgerDelayTask(CLedger& ledger, int iId, int iPasses)
      : m_ledger(ledger), m_iId(iId), m_iPasses(iPasses) {
    ++m_ledger.iCreated;
  }
  ~CLedgerDelayTask() override {
    m_ledger.deletions[m_iId].fetch_add(1, std::memory_order_relaxed);
    ++m_ledger.iDeleted;
  }
  bool Run() override {
    ++m_ledger.iRun;
    return true;
  }
  // With 2 the first call leaves 1 and returns true, the second leaves 0 and returns false. A
  // negative value is never decremented.
  bool IsStillDelay() override { return m_iPasses < 0 || --m_iPasses > 0; }

 private:
  CLedger& m_ledger;
  int m_iId;
  int m_iPasses;
};

void Produce(Base::CMessageLoopBase& loop, CLedger& ledger, int iProducer) {
  for (int i = 0; i < kTasksPerProducer; ++i) {
    // Each producer owns a separate id range: producer 3 at step 5 gets 300005.
    const int iId = iProducer * kTasksPerProducer + i;
    // Out of ten posts, seven are ordinary, two priority and one delayed. Results are ignored
    // since a refused post deletes its task.
    switch (i % 10) {
      case 7:
      case 8:
        loop.PostPriorityTask(new CLedgerTask(ledger, iId));
        break;
      case 9:
        // i = 9 and 39 give tasks that stay delayed for good; 19 and 29 give two passes.
        loop.PostDelayTask(new CLedgerDelayTask(ledger, iId, (i / 10) % 3 == 0 ? -1 : 2));
        break;
      default:
        loop.PostTask(new CLedgerTask(ledger, iId));
        break;
    }
    if (i % 32 == 0) std::this_thread::yield();
  }
}

}  // namespace

TEST(CMessageLoopStressTest, EveryTaskIsDeletedOnceWhileTheLoopStopsAndRestarts) {
  const size_t iTotal = static_cast<size_t>(kProducers) * kTasksPerProducer;
  CLedger ledger(iTotal);
  int iRestarts = 0;
  {
    Base::CMessageLoopWorkThread loop;
    ASSERT_TRUE(loop.Start());
    std::atomic<int> iProducing{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        Produce(loop, ledger, p);
        --iProducing;
      });
    }
    // The controlling thread stops (or quits) and restarts the loop under the posts.
    while (iProducing.load() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      // Two stops, then a quit: restarts 2, 5 and 8 use Quit().
      if (iRestarts % 3 == 2) {
        loop.Quit();
      } else {
        loop.Stop();
      }
      ASSERT_TRUE(loop.Start());
      ++iRestarts;
    }
    // The count reaches zero slightly before the threads end, so they still have to be joined
    // before the loop goes away.
    for (std::thread& producer : producers) producer.join();
    // Whatever is still queued is deleted by the time the loop's scope closes.
    loop.Quit();
  }
  RecordProperty("restarts", iRestarts);
  RecordProperty("run", ledger.iRun.load());
  EXPECT_GT(iRestarts, 0);
  EXPECT_EQ(static_cast<int>(iTotal), ledger.iCreated.load());
  EXPECT_EQ(static_cast<int>(iTotal), ledger.iDeleted.load());
  EXPECT_GT(ledger.iRun.load(), 0);
  size_t iWrong = 0;
  for (size_t i = 0; i < iTotal; ++i) {
    if (ledger.deletions[i].load(std::memory_order_relaxed) != 1) ++iWrong;
  }
  EXPECT_EQ(0u, iWrong);
}

// A reader that sees the count while a posted task is known to be queued or running must never
// read 0, also when its read falls on the loop's take of that task.
TEST(CMessageLoopStressTest, WorkCountNeverMissesATaskThatIsQueuedOrRunning) {
  Base::CMessageLoopWorkThread loop;
  ASSERT_TRUE(loop.Start());
  // Odd while the round's task is posted and has not finished its Run(): the poster makes it
  // odd once PostTask has returned, the task makes it even again as its last act.
  std::atomic<uint64_t> iPhase{0};
  std::atomic<bool> bDone{false};
  std::atomic<uint64_t> iMisses{0};
  std::atomic<uint64_t> iSamples{0};
  std::thread reader([&] {
    while (!bDone.load(std::memory_order_relaxed)) {
      const uint64_t iBefore = iPhase.load(std::memory_order_seq_cst);
      const unsigned int iCount = loop.GetWorkTaskCount();
      const uint64_t iAfter = iPhase.load(std::memory_order_seq_cst);
      if (iBefore != iAfter || (iBefore & 1) == 0) continue;
      iSamples.fetch_add(1, std::memory_order_relaxed);
      if (iCount == 0) iMisses.fetch_add(1, std::memory_order_relaxed);
    }
  });
  class CPhaseTask : public Base::CTask {
   public:
    explicit CPhaseTask(std::atomic<uint64_t>& iPhase) : m_iPhase(iPhase) {}
    bool Run() override {
      while ((m_iPhase.load(std::memory_order_seq_cst) & 1) == 0) std::this_thread::yield();
      m_iPhase.fetch_add(1, std::memory_order_seq_cst);
      return true;
    }

   private:
    std::atomic<uint64_t>& m_iPhase;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int iRounds = 0;
  while (std::chrono::steady_clock::now() < deadline && iMisses.load() == 0) {
    ASSERT_TRUE(loop.PostTask(new CPhaseTask(iPhase)));
    iPhase.fetch_add(1, std::memory_order_seq_cst);
    while ((iPhase.load(std::memory_order_seq_cst) & 1) != 0) std::this_thread::yield();
    ++iRounds;
  }
  bDone = true;
  reader.join();
  loop.Quit();
  RecordProperty("rounds", iRounds);
  EXPECT_GT(iSamples.load(), 0u);
  EXPECT_EQ(0u, iMisses.load()) << "after " << iRounds << " rounds, " << iSamples.load()
                                << " samples";
}

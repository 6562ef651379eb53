// The lock-free incoming queue of a loop, driven directly: order across the ring and its
// overflow list, a post caught between its ticket and its store, and many posting threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "MessageLoop/IncomingQueue.h"

using Base::details::CIncomingQueue;

namespace {

// Carries its producer and its place in that producer's sequence; counts its deletions.
class CNumberedTask : public Base::CTask {
 public:
  CNumberedTask(std::atomic<int>& deleted, int iProducer, int iNumber)
      : m_deleted(deleted), m_iProducer(iProducer), m_iNumber(iNumber) {}
  ~CNumberedTask() override { ++m_deleted; }
  bool Run() override { return true; }
  int Producer() const { return m_iProducer; }
  int Number() const { return m_iNumber; }

 private:
  std::atomic<int>& m_deleted;
  int m_iProducer;
  int m_iNumber;
};

// Stands for the loop: asked, once a post holds its ticket, whether the loop is about to sleep,
// and woken if so. The hooks run at those two moments.
struct CWaker {
  std::function<bool()> isAboutToSleep;
  std::function<void()> wake;
  bool IsAboutToSleep() const { return isAboutToSleep ? isAboutToSleep() : false; }
  void Wake() const {
    if (wake) wake();
  }
};
const CWaker kAwake;

int NumberOf(Base::CTask* pTask) { return static_cast<CNumberedTask*>(pTask)->Number(); }

void DeleteAll(std::vector<Base::CTask*>& tasks) {
  for (Base::CTask* pTask : tasks) delete pTask;
  tasks.clear();
}

// Far more than the ring holds, so the posts go on into the overflow list.
constexpr int kManyTasks = 5000;

}  // namespace

TEST(CIncomingQueueTest, TakesEveryTaskInPostingOrderAcrossTheOverflow) {
  std::mutex mutex;
  std::atomic<int> deleted{0};
  CIncomingQueue queue(mutex);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < kManyTasks; ++i)
      queue.Post(new CNumberedTask(deleted, 0, i), kAwake, false);
    {
      std::lock_guard<std::mutex> guard(mutex);
      EXPECT_EQ(static_cast<size_t>(kManyTasks), queue.Size());
    }
    EXPECT_TRUE(queue.HasPending());
    std::vector<Base::CTask*> taken;
    std::atomic<uint32_t> count{7};
    queue.TakeAll(taken, false, count);
    ASSERT_EQ(static_cast<size_t>(kManyTasks), taken.size());
    EXPECT_EQ(7u + kManyTasks, count.load());
    for (int i = 0; i < kManyTasks; ++i) ASSERT_EQ(i, NumberOf(taken[static_cast<size_t>(i)]));
    EXPECT_FALSE(queue.HasPending());
    EXPECT_FALSE(queue.HasTakeable());
    DeleteAll(taken);
  }
  EXPECT_EQ(3 * kManyTasks, deleted.load());
}

// Between its ticket and its store a post asks whether the loop sleeps: a take at that moment
// sees the post pending but cannot take it, and keeps the order for later. The wake-up that
// follows finds the task stored.
TEST(CIncomingQueueTest, APostBetweenItsTicketAndItsStoreEndsATakeAndWakesAfterTheStore) {
  std::mutex mutex;
  std::atomic<int> deleted{0};
  CIncomingQueue queue(mutex);
  queue.Post(new CNumberedTask(deleted, 0, 0), kAwake, false);
  std::vector<Base::CTask*> taken;
  std::atomic<uint32_t> count{0};
  bool bAsked = false;
  bool bTakeableAtWake = false;
  CWaker waker;
  waker.isAboutToSleep = [&] {
    bAsked = true;
    queue.TakeAll(taken, false, count);
    EXPECT_TRUE(queue.HasPending());
    EXPECT_FALSE(queue.HasTakeable());
    return true;
  };
  waker.wake = [&] { bTakeableAtWake = queue.HasTakeable(); };
  queue.Post(new CNumberedTask(deleted, 0, 1), waker, false);
  EXPECT_TRUE(bAsked);
  EXPECT_TRUE(bTakeableAtWake);
  ASSERT_EQ(1u, taken.size());
  EXPECT_EQ(0, NumberOf(taken[0]));
  queue.TakeAll(taken, false, count);
  ASSERT_EQ(2u, taken.size());
  EXPECT_EQ(1, NumberOf(taken[1]));
  EXPECT_EQ(2u, count.load());
  DeleteAll(taken);
}

TEST(CIncomingQueueTest, DestructionDeletesWhatIsStillQueued) {
  std::mutex mutex;
  std::atomic<int> deleted{0};
  {
    CIncomingQueue queue(mutex);
    for (int i = 0; i < kManyTasks; ++i)
      queue.Post(new CNumberedTask(deleted, 0, i), kAwake, false);
    std::vector<Base::CTask*> taken;
    std::atomic<uint32_t> count{0};
    queue.TakeAll(taken, false, count);
    for (int i = 0; i < 10; ++i) queue.Post(new CNumberedTask(deleted, 0, i), kAwake, false);
    DeleteAll(taken);
  }
  EXPECT_EQ(kManyTasks + 10, deleted.load());
}

// Posting threads race one taking thread through the ring, its waits for room and its overflow:
// every task comes out exactly once, and each thread's tasks in the order they were posted.
TEST(CIncomingQueueTest, ManyPostersKeepTheirOrderAndLoseNothing) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 50000;
  std::mutex mutex;
  std::atomic<int> deleted{0};
  CIncomingQueue queue(mutex);
  std::atomic<int> producing{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // Posts may wait for room here: this thread is not the one taking.
        queue.Post(new CNumberedTask(deleted, p, i), kAwake, true);
        if (i % 1000 == 0) std::this_thread::yield();
      }
      --producing;
    });
  }
  std::vector<int> next(kProducers, 0);
  int iOutOfOrder = 0;
  int iTaken = 0;
  std::vector<Base::CTask*> taken;
  std::atomic<uint32_t> count{0};
  while (iTaken < kProducers * kPerProducer) {
    const bool bLast = producing.load() == 0;
    taken.clear();
    queue.TakeAll(taken, false, count);
    for (Base::CTask* pTask : taken) {
      auto* pNumbered = static_cast<CNumberedTask*>(pTask);
      int& iNext = next[static_cast<size_t>(pNumbered->Producer())];
      if (pNumbered->Number() != iNext) ++iOutOfOrder;
      iNext = pNumbered->Number() + 1;
      delete pTask;
    }
    iTaken += static_cast<int>(taken.size());
    if (bLast && taken.empty() && !queue.HasPending()) break;
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(0, iOutOfOrder);
  EXPECT_EQ(kProducers * kPerProducer, iTaken);
  EXPECT_EQ(kProducers * kPerProducer, deleted.load());
  EXPECT_EQ(static_cast<uint32_t>(kProducers * kPerProducer), count.load());
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "Base/SingleBaseThread.h"
#include "platform/tilo.h"
#include "tests/MessageLoop/LoopTestSupport.h"

using looptest::CLatch;
using looptest::WaitUntil;

namespace {

// Runs a function per call (true keeps the thread going) and counts the calls.
template <typename Base>
class CWorker final : public Base {
 public:
  explicit CWorker(std::function<bool(int)> fn = [](int) { return true; }) : m_fn(std::move(fn)) {}
  ~CWorker() { this->EndThread(); }
  bool ThreadRun() override {
    const int iCall = ++m_iCalls;
    m_iThreadId = TILO_GetCurrentThreadId();
    return m_fn(iCall);
  }
  std::atomic<int> m_iCalls{0};
  std::atomic<int> m_iThreadId{0};

 private:
  std::function<bool(int)> m_fn;
};

using CSingleWorker = CWorker<Base::CSingleBaseThread>;

}  // namespace

TEST(CSingleBaseThreadTest, IntervalOfZeroOrLessCallsBackToBack) {
  for (int iInterval : {0, -5}) {
    SCOPED_TRACE(iInterval);
    CLatch done;
    // A pause of any length would make 50 calls take far longer than the wait allows.
    CSingleWorker worker([&](int iCall) {
      if (iCall < 50) return true;
      done.Set();
      return false;
    });
    ASSERT_TRUE(worker.BeginThread(iInterval));
    EXPECT_TRUE(done.Wait(std::chrono::seconds(5)));
    worker.EndThread();
    EXPECT_EQ(50, worker.m_iCalls.load());
  }
}

TEST(CSingleBaseThreadTest, PositiveIntervalPausesBetweenCallsAndItsEndStartsTheNext) {
  constexpr int kIntervalMs = 50;
  CLatch third;
  std::chrono::steady_clock::time_point first;
  std::chrono::steady_clock::time_point last;
  CSingleWorker worker([&](int iCall) {
    if (iCall == 1) first = std::chrono::steady_clock::now();
    if (iCall < 3) return true;
    last = std::chrono::steady_clock::now();
    third.Set();
    return false;
  });
  ASSERT_TRUE(worker.BeginThread(kIntervalMs));
  // No wake-up: only the end of each pause brings the next call.
  ASSERT_TRUE(third.Wait(std::chrono::seconds(5)));
  worker.EndThread();
  EXPECT_GE(last - first, std::chrono::milliseconds(2 * kIntervalMs - 1));
}

TEST(CSingleBaseThreadTest, WakeupOnceEndsAPauseAndASecondBeginIsRefused) {
  CSingleWorker worker;
  ASSERT_TRUE(worker.BeginThread(60000));
  ASSERT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() == 1; }));
  // Refused, and the long pause stays: no call comes without a wake-up.
  EXPECT_FALSE(worker.BeginThread(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, worker.m_iCalls.load());
  // A wake-up that arrives during a call is lost, so keep waking until the next call came.
  EXPECT_TRUE(WaitUntil([&] {
    worker.WakeupOnce();
    return worker.m_iCalls.load() >= 2;
  }));
  worker.EndThread();
}

TEST(CSingleBaseThreadTest, EndThreadWaitsForTheRunningCallAndThreadCanBeginAgain) {
  CLatch inside;
  CLatch release;
  std::atomic<bool> bCallFinished{false};
  CSingleWorker worker([&](int iCall) {
    if (iCall == 1) {
      inside.Set();
      release.Wait();
      bCallFinished = true;
    }
    return true;
  });
  ASSERT_TRUE(worker.BeginThread(60000));
  ASSERT_TRUE(inside.Wait());
  std::atomic<bool> bEnded{false};
  std::thread ender([&] {
    worker.EndThread();
    bEnded = bCallFinished.load();
  });
  release.Set();
  ender.join();
  EXPECT_TRUE(bEnded);
  EXPECT_EQ(1, worker.m_iCalls.load());
  const int iFirstThread = worker.m_iThreadId.load();
  ASSERT_TRUE(worker.BeginThread(0));
  EXPECT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() > 1; }));
  worker.EndThread();
  worker.EndThread();  // a second call only sets the flag
  EXPECT_NE(iFirstThread, 0);
}

TEST(CSingleBaseThreadTest, ThreadEndsWhenThreadRunReturnsFalseAndBeginWaitsForEndThread) {
  CLatch done;
  CSingleWorker worker([&](int) {
    done.Set();
    return false;
  });
  ASSERT_TRUE(worker.BeginThread(0));
  ASSERT_TRUE(done.Wait());
  EXPECT_FALSE(worker.BeginThread(0));
  worker.EndThread();
  ASSERT_TRUE(worker.BeginThread(0));
  EXPECT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() == 2; }));
  worker.EndThread();
}

TEST(CSingleBaseThreadTest, EndThreadFromThreadRunNeitherHangsNorJoinsItself) {
  CLatch ended;
  CSingleWorker* pWorker = nullptr;
  CSingleWorker worker([&](int iCall) {
    if (iCall == 1) {
      pWorker->EndThread();
      ended.Set();
    }
    return true;
  });
  pWorker = &worker;
  ASSERT_TRUE(worker.BeginThread(0));
  ASSERT_TRUE(ended.Wait(std::chrono::seconds(5)));
  // The thread stopped after that call; the next begin joins it and starts a new one.
  ASSERT_TRUE(worker.BeginThread(0));
  EXPECT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() > 1; }));
  worker.EndThread();
}

// The owner does not wait for the thread that ended itself: it retries BeginThread() until the
// ended thread is out of the way, while that thread may still be leaving.
TEST(CSingleBaseThreadTest, OwnerMayBeginAgainWhileTheThreadEndsItselfFromThreadRun) {
  constexpr int kRounds = 20;
  CSingleWorker* pWorker = nullptr;
  CSingleWorker worker([&](int) {
    pWorker->EndThread();
    return true;
  });
  pWorker = &worker;
  ASSERT_TRUE(worker.BeginThread(0));
  for (int iRound = 0; iRound < kRounds; ++iRound) {
    ASSERT_TRUE(WaitUntil([&] { return worker.BeginThread(0); }));
  }
  EXPECT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() == kRounds + 1; }));
  worker.EndThread();
  EXPECT_EQ(kRounds + 1, worker.m_iCalls.load());
}

// Kernel thread ids are reused once a thread has ended. A later thread that happens to get the
// id of a worker that ended by itself is an ordinary controlling thread: its EndThread() joins
// that worker and its BeginThread() starts a new one.
TEST(CSingleBaseThreadTest, ThreadReusingAnEndedWorkersIdControlsTheObjectNormally) {
  // Threads are made one after another until the kernel hands out the ended worker's id again,
  // which takes about one pass through the id range.
  constexpr long kMaxThreads = 1L << 17;
  long iPidMax = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> iPidMax;
  if (iPidMax > kMaxThreads) GTEST_SKIP() << "thread ids range up to " << iPidMax;
  CLatch ended;
  CSingleWorker worker([&](int iCall) {
    if (iCall > 1) return true;
    ended.Set();
    return false;
  });
  ASSERT_TRUE(worker.BeginThread(0));
  ASSERT_TRUE(ended.Wait());
  const int iEndedId = worker.m_iThreadId.load();
  std::atomic<bool> bReused{false};
  std::atomic<bool> bBegan{false};
  const auto candidate = [&] {
    if (TILO_GetCurrentThreadId() != iEndedId) return;
    bReused = true;
    worker.EndThread();
    bBegan = worker.BeginThread(60000);  // one call, then a pause that EndThread() ends
    if (bBegan) WaitUntil([&] { return worker.m_iCalls.load() > 1; });
    worker.EndThread();
  };
  // A few makers side by side go through the ids faster.
  std::vector<std::thread> makers;
  for (int m = 0; m < 4; ++m) {
    makers.emplace_back([&] {
      for (long i = 0; i < kMaxThreads / 4 && !bReused.load(); ++i) std::thread(candidate).join();
    });
  }
  for (std::thread& maker : makers) maker.join();
  if (!bReused) GTEST_SKIP() << "the kernel did not reuse thread id " << iEndedId;
  EXPECT_TRUE(bBegan);
  EXPECT_EQ(2, worker.m_iCalls.load());
}

TEST(CSingleBaseThreadTest, ObjectMayBeDeletedFromItsOwnThreadRun) {
  CLatch deleted;
  CSingleWorker* pWorker = nullptr;
  pWorker = new CSingleWorker([&](int) {
    // The closure dies with the object, so keep what is needed after the delete on the stack.
    CLatch* pDeleted = &deleted;
    delete pWorker;
    pDeleted->Set();
    return true;
  });
  ASSERT_TRUE(pWorker->BeginThread(0));
  EXPECT_TRUE(deleted.Wait());
}

TEST(CSingleBaseThreadNoAssertTest, SharesTheBehaviourWithoutTheMarkerBase) {
  CLatch woke;
  CWorker<Base::CSingleBaseThreadNoAssert> worker([&](int iCall) {
    if (iCall == 2) woke.Set();
    return true;
  });
  ASSERT_TRUE(worker.BeginThread(60000));
  EXPECT_FALSE(worker.BeginThread(60000));
  ASSERT_TRUE(WaitUntil([&] { return worker.m_iCalls.load() == 1; }));
  EXPECT_TRUE(WaitUntil([&] {
    worker.WakeupOnce();
    return worker.m_iCalls.load() >= 2;
  }));
  EXPECT_TRUE(woke.Wait());
  worker.EndThread();
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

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

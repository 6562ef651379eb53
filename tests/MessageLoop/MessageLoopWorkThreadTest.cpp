#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Base/MessageLoop.h"
#include "platform/tilo.h"
#include "tests/MessageLoop/LoopTestSupport.h"
#include "tests/support/ReturnsOnItsOwn.h"

using Base::CMessageLoopWorkThread;
using looptest::CCounters;
using looptest::CFnDelayTask;
using looptest::CFnTask;
using looptest::CLatch;

TEST(CMessageLoopWorkThreadTest, StartRefusesWhileRunningAndWorksAgainAfterStop) {
  CCounters counters;
  CMessageLoopWorkThread loop;
  EXPECT_FALSE(loop.PostTask(new CFnTask(counters)));
  ASSERT_TRUE(loop.Start());
  EXPECT_FALSE(loop.Start());
  for (int iRound = 0; iRound < 2; ++iRound) {
    SCOPED_TRACE(iRound);
    CLatch ran;
    int iServing = 0;
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
      iServing = TILO_GetCurrentThreadId();
      ran.Set();
    })));
    ASSERT_TRUE(ran.Wait());
    EXPECT_NE(TILO_GetCurrentThreadId(), iServing);
    EXPECT_EQ(iServing, loop.GetRunThreadID());
    loop.Stop();
    EXPECT_EQ(0, loop.GetRunThreadID());
    EXPECT_FALSE(loop.PostTask(new CFnTask(counters)));
    if (iRound == 0) {
      ASSERT_TRUE(loop.Start());
    }
  }
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopWorkThreadTest, StopRightAfterStartLeavesNoThreadId) {
  CMessageLoopWorkThread loop;
  for (int iRound = 0; iRound < 200; ++iRound) {
    SCOPED_TRACE(iRound);
    ASSERT_TRUE(loop.Start());
    EXPECT_NE(0, loop.GetRunThreadID());
    loop.Stop();
    ASSERT_EQ(0, loop.GetRunThreadID());
  }
}

TEST(CMessageLoopWorkThreadTest, QuitReturnsAfterEarlierTasksRanAndTheThreadEnded) {
  CCounters counters;
  CMessageLoopWorkThread loop;
  ASSERT_TRUE(loop.Start());
  int iServing = 0;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { iServing = TILO_GetCurrentThreadId(); })));
  for (int i = 1; i < 150; ++i) {
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [] { std::this_thread::yield(); })));
  }
  loop.Quit();
  EXPECT_EQ(150, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
  EXPECT_NE(0, iServing);
  EXPECT_EQ(iServing, loop.GetRunThreadID());  // a quit keeps the last id
  EXPECT_FALSE(loop.PostTask(new CFnTask(counters)));
  EXPECT_TRUE(loop.Start());  // the thread was joined
  loop.Quit();
}

TEST(CMessageLoopWorkThreadTest, QuitBehindAHeldLoopStopsItEvenWhenTheBacklogOverflows) {
  CCounters counters;
  CMessageLoopWorkThread loop;
  ASSERT_TRUE(loop.Start());
  CLatch holding;
  CLatch release;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    holding.Set();
    release.Wait();
  })));
  ASSERT_TRUE(holding.Wait());
  CLatch quitReturned;
  std::thread quitter([&] {
    loop.Quit();
    quitReturned.Set();
  });
  // The quit is queued first; 250 tasks behind it make the next batch overflow the cap.
  ASSERT_TRUE(looptest::WaitUntil([&] { return loop.GetWorkTaskCount() == 2; }));
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  release.Set();
  const bool bReturned = quitReturned.Wait(std::chrono::seconds(5));
  if (!bReturned) loop.Stop();
  quitter.join();
  EXPECT_TRUE(bReturned);
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopWorkThreadTest, StopOrQuitFromItsOwnTaskEndsTheLoopWithoutJoiningItself) {
  struct Case {
    const char* pszName;
    std::function<void(CMessageLoopWorkThread&)> end;
  };
  const Case kCases[] = {
      {"Stop", [](CMessageLoopWorkThread& loop) { loop.Stop(); }},
      {"Quit", [](CMessageLoopWorkThread& loop) { loop.Quit(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    CCounters counters;
    CMessageLoopWorkThread loop;
    ASSERT_TRUE(loop.Start());
    bool bThrew = false;
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
      try {
        c.end(loop);
      } catch (...) {
        bThrew = true;
      }
    })));
    ASSERT_TRUE(looptest::WaitUntil([&] { return !loop.PostTask(new CFnTask(counters)); }));
    EXPECT_FALSE(bThrew);
    // The next controlling call joins the ended thread and starts a new one.
    ASSERT_TRUE(loop.Start());
    CLatch ran;
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { ran.Set(); })));
    EXPECT_TRUE(ran.Wait());
    loop.Stop();
    EXPECT_EQ(0, counters.Live());
  }
}

TEST(CMessageLoopWorkThreadTest, DestroyingARunningLoopStopsItAndDeletesQueuedTasks) {
  CCounters counters;
  CLatch holding;
  {
    CMessageLoopWorkThread loop;
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
      holding.Set();
      // Held until the destructor has stopped the loop (posts are refused from then on).
      looptest::WaitUntil([&] { return !loop.PostTask(new CFnTask(counters)); });
    })));
    ASSERT_TRUE(holding.Wait());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
    ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  }
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopWorkThreadTest, TaskMayDestroyTheWorkerLoopItRunsOn) {
  CCounters counters;
  CLatch posted;
  auto* pLoop = new CMessageLoopWorkThread;
  ASSERT_TRUE(pLoop->Start());
  ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters, [pLoop, &posted] {
    posted.Wait();
    delete pLoop;
  })));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters)));
  posted.Set();
  // The detached thread leaves the loop after the deleting task and deletes the rest.
  EXPECT_TRUE(looptest::WaitUntil([&] { return counters.Live() == 0; }));
  EXPECT_EQ(1, counters.iRun.load());
}

namespace {

// A worker loop whose Run() drives the engine through the steps the base class offers for that,
// and serves priority tasks only.
class CSelfDrivenLoop : public CMessageLoopWorkThread {
 public:
  ~CSelfDrivenLoop() override { Stop(); }

 protected:
  void Run() override {
    while (!m_bStop.load()) {
      ReloadWorkQueue();
      ProcessPriorityQue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace

TEST(CMessageLoopWorkThreadTest, StartReturnsOnceARunOverrideDrivesTheEngineItself) {
  // Left to the guard's thread if Start() never returns.
  auto* pLoop = new CSelfDrivenLoop;
  const bool bReturned = testsupport::ReturnsOnItsOwn([pLoop] { pLoop->Start(); });
  if (!bReturned) {
    pLoop->Stop();  // lets the hung Start() return; the loop is then left alone
    FAIL() << "Start() did not return while the loop ran";
  }
  CCounters counters;
  CLatch ran;
  ASSERT_TRUE(pLoop->PostPriorityTask(new CFnTask(counters, [&] { ran.Set(); })));
  EXPECT_TRUE(ran.Wait());
  EXPECT_FALSE(pLoop->Start());
  pLoop->Stop();
  EXPECT_TRUE(pLoop->Start());
  delete pLoop;
  EXPECT_EQ(0, counters.Live());
}

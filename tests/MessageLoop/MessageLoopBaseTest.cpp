#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/MessageLoop.h"
#include "platform/tilo.h"
#include "tests/MessageLoop/LoopTestSupport.h"

using Base::CMessageLoopMainThread;
using looptest::CCounters;
using looptest::CFnDelayTask;
using looptest::CFnTask;
using looptest::CJournal;

namespace {

std::vector<std::string> Labels(std::initializer_list<const char*> labels) {
  return std::vector<std::string>(labels.begin(), labels.end());
}

}  // namespace

// Reads the engine's protected settings as a loop built on the engine would.
struct CLoopProbe : CMessageLoopMainThread {
  bool IsStopped() const { return m_bStop.load(); }
  uint32_t WaitTime() const { return m_iWaitTime; }
};

TEST(CMessageLoopMainThreadTest, NewLoopIsStoppedAndWaitsAtMostAHundredMilliseconds) {
  CLoopProbe loop;
  EXPECT_TRUE(loop.IsStopped());
  EXPECT_EQ(100u, loop.WaitTime());
  ASSERT_TRUE(loop.Start());
  EXPECT_FALSE(loop.IsStopped());
  loop.Stop();
  EXPECT_TRUE(loop.IsStopped());
}

TEST(CMessageLoopMainThreadTest, PostsToStoppedLoopAreRefusedAndDeleteTheTask) {
  CCounters counters;
  CMessageLoopMainThread loop;
  EXPECT_FALSE(loop.PostTask(nullptr));
  EXPECT_FALSE(loop.PostPriorityTask(nullptr));
  EXPECT_FALSE(loop.PostDelayTask(nullptr));
  EXPECT_FALSE(loop.PostTask(new CFnTask(counters)));
  EXPECT_FALSE(loop.PostPriorityTask(new CFnTask(counters)));
  EXPECT_FALSE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  EXPECT_EQ(3, counters.iDeleted.load());
  EXPECT_EQ(0, counters.iRun.load());
  EXPECT_EQ(0u,
            loop.GetWorkTaskCount() + loop.GetWorkDelayTaskCount() + loop.GetPriorityTaskCount());
  // Never started: Run() drains nothing and returns at once; Quit() does nothing.
  loop.Quit();
  loop.Run();
  EXPECT_EQ(0u, loop.GetWorkTaskCount());
}

TEST(CMessageLoopMainThreadTest, PriorityTasksRunBeforeTheBatchAndBeforeEveryTask) {
  CCounters counters;
  CJournal journal;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    journal.Add("A");
    loop.PostPriorityTask(new CFnTask(counters, [&] { journal.Add("P2"); }));
    loop.PostTask(new CFnTask(counters, [&] { journal.Add("C"); }));
  })));
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { journal.Add("B"); })));
  ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters, [&] { journal.Add("P1"); })));
  loop.Quit();
  loop.Run();
  // C was posted while the batch ran, so it waits for the next cycle, which the quit ends.
  EXPECT_EQ(Labels({"P1", "A", "P2", "B"}), journal.Entries());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, PriorityTaskMayPostPriorityTasksToItsOwnLoop) {
  CCounters counters;
  CJournal journal;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters, [&] {
    journal.Add("P1");
    EXPECT_TRUE(loop.PostPriorityTask(new CFnTask(counters, [&] { journal.Add("P2"); })));
    EXPECT_EQ(1u, loop.GetPriorityTaskCount());
  })));
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { journal.Add("A"); })));
  loop.Quit();
  std::thread runner([&] { loop.Run(); });
  runner.join();
  EXPECT_EQ(Labels({"P1", "P2", "A"}), journal.Entries());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, BacklogRuleKeepsTheNewest200TasksOfABatch) {
  struct Case {
    int iPosted;
    int iFirstRun;
  };
  // The larger batches reach past what posts can queue without a lock, into the overflow.
  const Case kCases[] = {{199, 0},    {200, 0},    {201, 1},    {250, 50},
                         {1024, 824}, {1025, 825}, {5000, 4800}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iPosted);
    CCounters counters;
    std::vector<int> ran;
    CMessageLoopMainThread loop;
    ASSERT_TRUE(loop.Start());
    // The last task of the batch ends the loop, so no quit task counts against the cap.
    const int iLast = c.iPosted - 1;
    for (int i = 0; i < c.iPosted; ++i) {
      ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&, i] {
        ran.push_back(i);
        if (i == iLast) loop.Stop();
      })));
    }
    EXPECT_EQ(static_cast<unsigned int>(c.iPosted), loop.GetWorkTaskCount());
    loop.Run();
    std::vector<int> expected;
    for (int i = c.iFirstRun; i < c.iPosted; ++i) expected.push_back(i);
    EXPECT_EQ(expected, ran);
    EXPECT_EQ(0, counters.Live());
    EXPECT_EQ(0u, loop.GetWorkTaskCount());
  }
}

// A task that floods its own loop: the loop cannot take posts while it runs that task, so they
// go past the lock-free part into the overflow, and the next batch keeps the newest 200 in order.
TEST(CMessageLoopMainThreadTest, TaskPostingManyTasksToItsOwnLoopKeepsTheirOrder) {
  constexpr int kPosted = 500;
  CCounters counters;
  std::vector<int> ran;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    for (int i = 0; i < kPosted; ++i) {
      loop.PostTask(new CFnTask(counters, [&, i] {
        ran.push_back(i);
        if (i == kPosted - 1) loop.Stop();
      }));
    }
  })));
  loop.Run();
  std::vector<int> expected;
  for (int i = kPosted - 200; i < kPosted; ++i) expected.push_back(i);
  EXPECT_EQ(expected, ran);
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, QuitInsideTheDiscardedPartOfABatchStillStopsTheLoop) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  loop.Quit();
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  looptest::CLatch returned;
  std::thread runner([&] {
    loop.Run();
    returned.Set();
  });
  const bool bReturned = returned.Wait(std::chrono::seconds(5));
  if (!bReturned) loop.Stop();
  runner.join();
  EXPECT_TRUE(bReturned);
  EXPECT_EQ(0, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, StopDiscardsQueuedTasksAndForgetsTheThreadId) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  int iSeenId = 0;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    iSeenId = loop.GetRunThreadID();
    loop.Stop();
  })));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters)));
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  loop.Run();
  EXPECT_EQ(TILO_GetCurrentThreadId(), iSeenId);
  EXPECT_EQ(0, loop.GetRunThreadID());
  // The priority task runs before the batch; after the stop the batch ends and the delayed pass
  // of the same cycle runs one task before it sees the flag.
  EXPECT_EQ(3, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
  EXPECT_FALSE(loop.PostTask(new CFnTask(counters)));
}

TEST(CMessageLoopMainThreadTest, QuitRunsEarlierTasksKeepsTheThreadIdAndDropsLaterOnes) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  EXPECT_EQ(0ul, loop.ThreadID());
  unsigned long iThreadIdInside = 1;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { iThreadIdInside = loop.ThreadID(); })));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  loop.Quit();
  bool bLateRan = false;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] { bLateRan = true; })));
  loop.Run();
  EXPECT_EQ(3, counters.iRun.load());
  EXPECT_FALSE(bLateRan);
  EXPECT_EQ(0ul, iThreadIdInside);
  EXPECT_EQ(0, counters.Live());
  EXPECT_EQ(TILO_GetCurrentThreadId(), loop.GetRunThreadID());
  EXPECT_EQ(0ul, loop.ThreadID());
  // Quit() on the stopped loop posts nothing.
  loop.Quit();
  EXPECT_EQ(0u, loop.GetWorkTaskCount());
}

TEST(CMessageLoopMainThreadTest, LoopCanBeStartedAndRunAgain) {
  CCounters counters;
  CMessageLoopMainThread loop;
  for (int iRound = 0; iRound < 3; ++iRound) {
    SCOPED_TRACE(iRound);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
    loop.Quit();
    std::thread runner([&] { loop.Run(); });
    runner.join();
    EXPECT_EQ(iRound + 1, counters.iRun.load());
  }
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, CountsIncludeTheRunningTaskUntilItFinishes) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  unsigned int iWorkSeen = 0;
  unsigned int iDelaySeen = 0;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    iWorkSeen = loop.GetWorkTaskCount();
    iDelaySeen = loop.GetWorkDelayTaskCount();
  })));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters)));
  EXPECT_EQ(3u, loop.GetWorkTaskCount());
  EXPECT_EQ(1u, loop.GetWorkDelayTaskCount());
  EXPECT_EQ(1u, loop.GetPriorityTaskCount());
  loop.Quit();
  loop.Run();
  EXPECT_EQ(4u, iWorkSeen);  // itself, the two behind it and the quit
  EXPECT_EQ(1u, iDelaySeen);
  EXPECT_EQ(0u, loop.GetWorkTaskCount());
  EXPECT_EQ(0u, loop.GetWorkDelayTaskCount());
  EXPECT_EQ(0u, loop.GetPriorityTaskCount());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, FirstCycleMakesADelayedPassButARestartKeepsTheLastPassTime) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  loop.Quit();
  // The quit runs in the batch; the delayed pass of that same cycle still runs one task.
  loop.Run();
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());

  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  loop.Quit();
  loop.Run();  // well within 100 ms of the first pass: no pass, the task is drained unrun
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, DelayedTasksRunOncePerPassAtLeastAWaitTimeApart) {
  CCounters counters;
  CJournal journal;
  std::vector<std::chrono::steady_clock::time_point> passStarts;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1, [&] {
    journal.Add("D1");
    passStarts.push_back(std::chrono::steady_clock::now());
  })));
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, 2, [&] { journal.Add("D2"); })));
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1, [&] {
    journal.Add("D3");
    if (passStarts.size() == 3) loop.Quit();
  })));
  loop.Run();
  EXPECT_EQ(Labels({"D1", "D2", "D3", "D1", "D2", "D3", "D1", "D3"}), journal.Entries());
  ASSERT_EQ(3u, passStarts.size());
  for (size_t i = 1; i < passStarts.size(); ++i) {
    EXPECT_GE(passStarts[i] - passStarts[i - 1], std::chrono::milliseconds(99));
  }
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, DelayTaskThatKeepsTheDefaultFlagRunsEveryPassUntilTheStop) {
  // Overrides Run() only, so the library's IsStillDelay() decides.
  class CRepeatTask : public Base::CDelayTask {
   public:
    CRepeatTask(CCounters& counters, CMessageLoopMainThread& loop)
        : m_counters(counters), m_loop(loop) {
      ++m_counters.iCreated;
    }
    ~CRepeatTask() override { ++m_counters.iDeleted; }
    bool Run() override {
      if (++m_counters.iRun == 3) m_loop.Quit();
      return true;
    }

   private:
    CCounters& m_counters;
    CMessageLoopMainThread& m_loop;
  };
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostDelayTask(new CRepeatTask(counters, loop)));
  loop.Run();
  // Still delayed after its third pass: the quit's drain deletes it unrun.
  EXPECT_EQ(3, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, DelayedTaskPostedToIdleLoopRunsWithinAboutOneWait) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  looptest::CLatch ran;
  std::thread runner([&] { loop.Run(); });
  // Let the loop make its first pass and go idle, then post without waking it.
  ASSERT_TRUE(looptest::WaitUntil([&] { return loop.GetRunThreadID() != 0; }));
  ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, 1, [&] { ran.Set(); })));
  EXPECT_TRUE(ran.Wait(std::chrono::seconds(5)));
  loop.Stop();
  runner.join();
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, TaskExceptionLeavesRunAndTheLoopRunsAgain) {
  CCounters counters;
  CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [] { throw std::runtime_error("task"); })));
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
  loop.Quit();
  EXPECT_THROW(loop.Run(), std::runtime_error);
  EXPECT_EQ(1, counters.iDeleted.load());  // the throwing task is still deleted
  // The run lock was released: the rest of the batch runs on the next Run().
  std::thread runner([&] { loop.Run(); });
  runner.join();
  EXPECT_EQ(2, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, DestroyingALoopDeletesTheTasksStillQueued) {
  CCounters counters;
  {
    CMessageLoopMainThread loop;
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(loop.PostTask(new CFnTask(counters)));
    ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters)));
    ASSERT_TRUE(loop.PostDelayTask(new CFnDelayTask(counters, -1)));
  }
  EXPECT_EQ(3, counters.iDeleted.load());
  EXPECT_EQ(0, counters.iRun.load());
}

TEST(CMessageLoopMainThreadTest, TaskMayDestroyTheLoopItRunsOn) {
  CCounters counters;
  auto* pLoop = new CMessageLoopMainThread;
  ASSERT_TRUE(pLoop->Start());
  ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters, [pLoop] { delete pLoop; })));
  ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters)));
  ASSERT_TRUE(pLoop->PostDelayTask(new CFnDelayTask(counters, -1)));
  pLoop->Run();  // returns once the deleting task is done, touching nothing of the object
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
}

TEST(CMessageLoopMainThreadTest, RunThreadIdIsTheKernelIdOfTheServingThread) {
  CCounters counters;
  CMessageLoopMainThread loop;
  EXPECT_EQ(0, loop.GetRunThreadID());
  ASSERT_TRUE(loop.Start());
  int iServing = 0;
  int iSeen = 0;
  ASSERT_TRUE(loop.PostTask(new CFnTask(counters, [&] {
    iServing = TILO_GetCurrentThreadId();
    iSeen = loop.GetRunThreadID();
  })));
  loop.Quit();
  std::thread runner([&] { loop.Run(); });
  runner.join();
  EXPECT_NE(0, iServing);
  EXPECT_NE(TILO_GetCurrentThreadId(), iServing);
  EXPECT_EQ(iServing, iSeen);
  EXPECT_EQ(iServing, loop.GetRunThreadID());
}

TEST(CMessageLoopMainThreadTest, OtherThreadsWaitForARunningPriorityStep) {
  CCounters counters;
  {
    CMessageLoopMainThread loop;
    ASSERT_TRUE(loop.Start());
    looptest::CLatch inside;
    looptest::CLatch release;
    ASSERT_TRUE(loop.PostPriorityTask(new CFnTask(counters, [&] {
      inside.Set();
      release.Wait();
    })));
    loop.Quit();
    std::thread runner([&] { loop.Run(); });
    ASSERT_TRUE(inside.Wait());
    std::atomic<bool> bCounted{false};
    std::atomic<bool> bPosted{false};
    std::thread counter([&] {
      EXPECT_LE(loop.GetPriorityTaskCount(), 1u);
      bCounted = true;
    });
    std::thread poster([&] {
      loop.PostPriorityTask(new CFnTask(counters));
      bPosted = true;
    });
    // Neither may get past the priority lock while the step runs; absence can only be sampled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bCounted.load());
    EXPECT_FALSE(bPosted.load());
    release.Set();
    counter.join();
    poster.join();
    runner.join();
  }
  // A post that got the lock only after the drain is deleted with the loop.
  EXPECT_EQ(0, counters.Live());
}

// Whatever ends a loop from another thread (a quit, a stop, a posted task that stops it), the
// thread serving it may destroy the loop the moment Run() returns: the ending call must not
// touch the loop once the loop can act on it. A touch after that shows as a use after free
// under AddressSanitizer or as a race with the destruction under ThreadSanitizer.
TEST(CMessageLoopMainThreadTest, LoopEndedFromAnotherThreadMayBeDestroyedAsSoonAsRunReturns) {
  struct Case {
    const char* pszName;
    std::function<void(CMessageLoopMainThread&, CCounters&)> end;
  };
  const auto stopOwnLoop = [](CMessageLoopMainThread& loop, CCounters& counters) {
    return new CFnTask(counters, [&loop] { loop.Stop(); });
  };
  const Case kCases[] = {
      {"Quit", [](CMessageLoopMainThread& loop, CCounters&) { loop.Quit(); }},
      {"Stop", [](CMessageLoopMainThread& loop, CCounters&) { loop.Stop(); }},
      {"PostTask", [&](CMessageLoopMainThread& loop,
                       CCounters& counters) { loop.PostTask(stopOwnLoop(loop, counters)); }},
      {"PostPriorityTask",
       [&](CMessageLoopMainThread& loop, CCounters& counters) {
         loop.PostPriorityTask(stopOwnLoop(loop, counters));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    CCounters counters;
    for (int iRound = 0; iRound < 200; ++iRound) {
      auto* pLoop = new CMessageLoopMainThread;
      ASSERT_TRUE(pLoop->Start());
      std::atomic<bool> bServing{false};
      std::thread server([pLoop, &bServing] {
        bServing = true;
        pLoop->Run();
        delete pLoop;
      });
      // Every other round the loop has had time to fall asleep, so the end must wake it.
      while (!bServing.load()) std::this_thread::yield();
      if (iRound % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
      c.end(*pLoop, counters);
      server.join();
    }
    EXPECT_EQ(0, counters.Live());
  }
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "Base/MessageLoop.h"
#include "platform/tilo.h"
#include "tests/MessageLoop/LoopTestSupport.h"
#include "tests/MessageLoop/helper/LoopModule.h"
#include "tests/support/ReturnsOnItsOwn.h"

using Base::CMessageLoop;
using Base::CMessageLoopForNotify;
using looptest::CCounters;
using looptest::CFnTask;
using looptest::CLatch;

namespace {

// Starts the worker loop T and returns the kernel id of the thread serving it.
template <typename T>
int StartAndGetServingThread(CCounters& counters) {
  T* pLoop = singleton<T>::instance();
  EXPECT_EQ(pLoop, singleton<T>::instance());
  EXPECT_TRUE(pLoop->Start());
  int iServing = 0;
  CLatch ran;
  EXPECT_TRUE(pLoop->PostTask(new CFnTask(counters, [&] {
    iServing = TILO_GetCurrentThreadId();
    ran.Set();
  })));
  EXPECT_TRUE(ran.Wait());
  return iServing;
}

template <typename T>
void QuitAndFree() {
  singleton<T>::instance()->Quit();
  singleton<T>::free();
}

// Reads a singleton's statics, as a class deriving from it may.
template <typename T>
struct CSingletonProbe : singleton<T> {
  static T* Current() { return singleton<T>::instance_.load(); }
  static bool Freed() { return singleton<T>::free_; }
  // Only for T of a test's own, so a repeated run starts from the state at load again.
  static void ClearFreed() { singleton<T>::free_ = false; }
};

// A worker loop of this test's own, so no other test has touched its singleton.
class CProbeLoop : public Base::CMessageLoopWorkThread, public singleton<CProbeLoop> {
 public:
  ~CProbeLoop() override { ++s_iDestroyed; }
  static std::atomic<int> s_iMade;
  static std::atomic<int> s_iDestroyed;

 private:
  friend class singleton<CProbeLoop>;
  CProbeLoop() { ++s_iMade; }
};
std::atomic<int> CProbeLoop::s_iMade{0};
std::atomic<int> CProbeLoop::s_iDestroyed{0};

}  // namespace

TEST(SingletonTest, FreeWithoutInstanceOnlyMarksItAndLaterInstancesStartStopped) {
  using Probe = CSingletonProbe<CProbeLoop>;
  Probe::ClearFreed();
  CProbeLoop::s_iMade = CProbeLoop::s_iDestroyed = 0;
  ASSERT_EQ(nullptr, Probe::Current());
  singleton<CProbeLoop>::free();
  EXPECT_TRUE(Probe::Freed());
  EXPECT_EQ(nullptr, Probe::Current());
  EXPECT_EQ(0, CProbeLoop::s_iMade.load() + CProbeLoop::s_iDestroyed.load());

  CCounters counters;
  for (int iRound = 1; iRound <= 2; ++iRound) {
    SCOPED_TRACE(iRound);
    CProbeLoop* pLoop = singleton<CProbeLoop>::instance();
    EXPECT_EQ(iRound, CProbeLoop::s_iMade.load());
    EXPECT_EQ(pLoop, Probe::Current());
    EXPECT_FALSE(pLoop->PostTask(new CFnTask(counters)));  // new instances are stopped
    ASSERT_TRUE(pLoop->Start());
    CLatch ran;
    ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters, [&] { ran.Set(); })));
    ASSERT_TRUE(ran.Wait());
    singleton<CProbeLoop>::free();
    EXPECT_EQ(iRound, CProbeLoop::s_iDestroyed.load());
    EXPECT_EQ(nullptr, Probe::Current());
    EXPECT_TRUE(Probe::Freed());  // never cleared
  }
  EXPECT_EQ(0, counters.Live());
}

TEST(SingletonTest, HostAndAnotherModuleSeeOneInstanceOfEachNamedLoop) {
  EXPECT_EQ(static_cast<void*>(singleton<CMessageLoop>::instance()),
            loopmodule::MainLoopInstance());
  EXPECT_EQ(static_cast<void*>(singleton<CMessageLoopForNotify>::instance()),
            loopmodule::NotifyLoopInstance());
  // An exit task posted from the other module ends the host's main loop.
  CMessageLoop* pMain = singleton<CMessageLoop>::instance();
  ASSERT_TRUE(pMain->Start());
  CCounters counters;
  ASSERT_TRUE(pMain->PostTask(new CFnTask(counters)));
  ASSERT_TRUE(loopmodule::PostExitTaskToMainLoop());
  ASSERT_TRUE(pMain->PostTask(new CFnTask(counters)));
  std::thread runner([&] { pMain->Run(); });
  runner.join();
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
  singleton<CMessageLoop>::free();
  singleton<CMessageLoopForNotify>::free();
}

TEST(SingletonTest, FreeDeletesTheInstanceAndInstanceMakesANewStoppedOne) {
  singleton<CMessageLoopForNotify>::free();  // no instance yet: only marks the singleton
  CMessageLoopForNotify* pFirst = singleton<CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pFirst->Start());
  CCounters counters;
  CLatch holding;
  CLatch release;
  ASSERT_TRUE(pFirst->PostTask(new CFnTask(counters, [&] {
    holding.Set();
    release.Wait();
  })));
  ASSERT_TRUE(holding.Wait());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pFirst->PostTask(new CFnTask(counters)));
  std::thread freer([] { singleton<CMessageLoopForNotify>::free(); });
  // free() stops the loop before it waits for the thread (posts are refused from then on).
  ASSERT_TRUE(looptest::WaitUntil([&] { return !pFirst->PostTask(new CFnTask(counters)); }));
  release.Set();
  freer.join();
  EXPECT_EQ(1, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
  CMessageLoopForNotify* pSecond = singleton<CMessageLoopForNotify>::instance();
  EXPECT_FALSE(pSecond->PostTask(new CFnTask(counters)));
  singleton<CMessageLoopForNotify>::free();
}

TEST(SingletonTest, FreeFromATaskOnThatLoopEndsItAfterTheTask) {
  CMessageLoopForNotify* pLoop = singleton<CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pLoop->Start());
  CCounters counters;
  CLatch posted;
  CLatch freed;
  ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters, [&] {
    posted.Wait();
    singleton<CMessageLoopForNotify>::free();
    freed.Set();
  })));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters)));
  posted.Set();
  ASSERT_TRUE(freed.Wait());
  EXPECT_TRUE(looptest::WaitUntil([&] { return counters.Live() == 0; }));
  EXPECT_EQ(1, counters.iRun.load());
  // The singleton is usable again at once.
  CMessageLoopForNotify* pNew = singleton<CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pNew->Start());
  CLatch ran;
  ASSERT_TRUE(pNew->PostTask(new CFnTask(counters, [&] { ran.Set(); })));
  EXPECT_TRUE(ran.Wait());
  singleton<CMessageLoopForNotify>::free();
}

TEST(SingletonTest, DirectDeleteOfANamedLoopLeavesItsSingletonEmpty) {
  CMessageLoopForNotify* pWorker = singleton<CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pWorker->Start());
  delete pWorker;
  CMessageLoop* pMain = singleton<CMessageLoop>::instance();
  delete pMain;
  // New instances, usable and freed once each (a dangling pointer would be deleted twice).
  CMessageLoopForNotify* pNewWorker = singleton<CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pNewWorker->Start());
  CCounters counters;
  CLatch ran;
  ASSERT_TRUE(pNewWorker->PostTask(new CFnTask(counters, [&] { ran.Set(); })));
  EXPECT_TRUE(ran.Wait());
  EXPECT_FALSE(singleton<CMessageLoop>::instance()->PostTask(new CFnTask(counters)));
  singleton<CMessageLoopForNotify>::free();
  singleton<CMessageLoop>::free();
  EXPECT_EQ(0, counters.Live());
}

TEST(SingletonTest, ExitTaskRunOnAnotherLoopStopsTheMainLoop) {
  CCounters counters;
  // Without a main loop the exit task makes one and leaves it stopped.
  singleton<CMessageLoop>::free();
  ASSERT_EQ(nullptr, CSingletonProbe<CMessageLoop>::Current());
  Base::CMessageLoopWorkThread worker;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.PostTask(CMessageLoop::MakeExitTask()));
  worker.Quit();
  EXPECT_NE(nullptr, CSingletonProbe<CMessageLoop>::Current());
  EXPECT_FALSE(singleton<CMessageLoop>::instance()->PostTask(new CFnTask(counters)));
  // A started main loop is stopped by an exit task that another loop runs.
  ASSERT_TRUE(singleton<CMessageLoop>::instance()->Start());
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.PostTask(CMessageLoop::MakeExitTask()));
  worker.Quit();
  EXPECT_FALSE(singleton<CMessageLoop>::instance()->PostTask(new CFnTask(counters)));
  singleton<CMessageLoop>::free();
  EXPECT_EQ(0, counters.Live());
}

TEST(SingletonTest, ExitTaskInsideTheDiscardedPartOfABatchStillEndsTheMainLoop) {
  CMessageLoop* pMain = singleton<CMessageLoop>::instance();
  ASSERT_TRUE(pMain->Start());
  CCounters counters;
  ASSERT_TRUE(pMain->PostTask(CMessageLoop::MakeExitTask()));
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(pMain->PostTask(new CFnTask(counters)));
  CLatch returned;
  std::thread runner([&] {
    pMain->Run();
    returned.Set();
  });
  const bool bReturned = returned.Wait(std::chrono::seconds(5));
  if (!bReturned) pMain->Stop();
  runner.join();
  EXPECT_TRUE(bReturned);
  EXPECT_EQ(0, counters.iRun.load());
  EXPECT_EQ(0, counters.Live());
  singleton<CMessageLoop>::free();
}

TEST(SingletonTest, FiveNamedWorkerLoopsEachHaveTheirOwnThread) {
  CCounters counters;
  const std::set<int> ids = {
      StartAndGetServingThread<Base::CMessageLoopForCleanup>(counters),
      StartAndGetServingThread<Base::CMessageLoopForNetSDK>(counters),
      StartAndGetServingThread<Base::CMessageLoopForNotify>(counters),
      StartAndGetServingThread<Base::CMessageLoopForRegister>(counters),
      StartAndGetServingThread<Base::CMessageLoopForSendLinkInfo>(counters),
  };
  EXPECT_EQ(5u, ids.size());
  EXPECT_EQ(0u, ids.count(0));
  EXPECT_EQ(0u, ids.count(TILO_GetCurrentThreadId()));
  QuitAndFree<Base::CMessageLoopForCleanup>();
  QuitAndFree<Base::CMessageLoopForNetSDK>();
  QuitAndFree<Base::CMessageLoopForNotify>();
  QuitAndFree<Base::CMessageLoopForRegister>();
  QuitAndFree<Base::CMessageLoopForSendLinkInfo>();
  EXPECT_EQ(0, counters.Live());
}

// A task that frees its own named loop may run as soon as it is queued; the post that handed it
// over must not touch the freed loop afterwards (a race with the destruction under
// ThreadSanitizer, a use after free under AddressSanitizer).
TEST(SingletonTest, PostOfATaskThatFreesItsOwnLoopTouchesNothingAfterwards) {
  CCounters counters;
  for (int iRound = 0; iRound < 100; ++iRound) {
    CProbeLoop* pLoop = singleton<CProbeLoop>::instance();
    ASSERT_TRUE(pLoop->Start());
    // Every other round the loop has had time to fall asleep, so the post must wake it.
    if (iRound % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
    ASSERT_TRUE(pLoop->PostTask(new CFnTask(counters, [] { singleton<CProbeLoop>::free(); })));
    ASSERT_TRUE(
        looptest::WaitUntil([] { return CSingletonProbe<CProbeLoop>::Current() == nullptr; }));
  }
  EXPECT_TRUE(looptest::WaitUntil([&] { return counters.Live() == 0; }));
  EXPECT_EQ(100, counters.iRun.load());
}

// While free() destroys the instance, instance() on any other thread waits for the free and
// gets a new instance, never the one being destroyed. A task still finishing on the loop being
// freed gets that stopping loop without waiting (free() is waiting for it), and its posts are
// refused.
TEST(SingletonTest, InstanceDuringFreeIsNeverTheInstanceBeingDestroyed) {
  CProbeLoop::s_iMade = 0;
  CProbeLoop::s_iDestroyed = 0;
  CProbeLoop* pOld = singleton<CProbeLoop>::instance();
  ASSERT_TRUE(pOld->Start());
  CCounters counters;
  CLatch holding;
  CLatch release;
  std::atomic<bool> bTaskSawOld{false};
  std::atomic<int> iTaskPost{-1};
  ASSERT_TRUE(pOld->PostTask(new CFnTask(counters, [&] {
    holding.Set();
    release.Wait();
    CProbeLoop* pSeen = singleton<CProbeLoop>::instance();
    bTaskSawOld = pSeen == pOld;
    iTaskPost = pSeen->PostTask(new CFnTask(counters)) ? 1 : 0;
  })));
  ASSERT_TRUE(holding.Wait());
  std::thread freer([] { singleton<CProbeLoop>::free(); });
  // free() has stopped the loop and now waits for the held task.
  ASSERT_TRUE(looptest::WaitUntil([&] { return !pOld->PostTask(new CFnTask(counters)); }));
  std::atomic<bool> bGot{false};
  std::atomic<int> iDestroyedWhenGot{-1};
  std::thread other([&] {
    singleton<CProbeLoop>::instance();
    iDestroyedWhenGot = CProbeLoop::s_iDestroyed.load();
    bGot = true;
  });
  // Absence can only be sampled: the other thread must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(bGot.load());
  release.Set();
  freer.join();
  other.join();
  EXPECT_EQ(1, iDestroyedWhenGot.load());
  EXPECT_TRUE(bTaskSawOld.load());
  EXPECT_EQ(0, iTaskPost.load());
  EXPECT_EQ(2, CProbeLoop::s_iMade.load());
  singleton<CProbeLoop>::free();
  EXPECT_EQ(0, counters.Live());
}

// A task on the loop being freed that asks for the instance at any moment of the free gets an
// answer at once: free() holds the singleton's lock while it waits for that task's thread.
TEST(SingletonTest, TaskAskingForItsLoopAtAnyMomentOfTheFreeNeverWaits) {
  // Left to the guard's thread, which a deadlock leaves blocked.
  auto* pCounters = new CCounters;
  auto* pRounds = new std::atomic<int>{0};
  const bool bReturned = testsupport::ReturnsOnItsOwn([&counters = *pCounters, pRounds] {
    for (; *pRounds < 400; ++*pRounds) {
      CProbeLoop* pLoop = singleton<CProbeLoop>::instance();
      if (!pLoop->Start()) return;
      CLatch running;
      // Asks until the answer is a loop that is stopping: the one being freed. Only the engine
      // of that loop is still alive then, so only the engine's own id is read (Stop() clears it).
      pLoop->PostTask(new CFnTask(counters, [&running] {
        running.Set();
        for (;;) {
          Base::CMessageLoopBase* pSeen = singleton<CProbeLoop>::instance();
          if (pSeen->Base::CMessageLoopBase::GetRunThreadID() == 0) break;
        }
      }));
      running.Wait();
      singleton<CProbeLoop>::free();
    }
  });
  ASSERT_TRUE(bReturned) << "free() and a task of its loop waited for each other in round "
                         << pRounds->load();
  EXPECT_EQ(0, pCounters->Live());
  delete pRounds;
  delete pCounters;
}

// Loops through the C interface: ownership of posted tasks (released exactly once, run or not),
// the order of the queues, the named loops, and a failing callback ending Run().
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/MessageLoop.h"
#include "Base/c/Loop.h"
#include "tests/support/Peer.h"

namespace {

struct CRecord {
  std::atomic<int> iRuns{0};
  std::atomic<int> iReleases{0};
  std::string order;  // touched on the serving thread only
  std::string seenName;
};

int32_t BASE_CALL Count(void* pContext) {
  auto* pRecord = static_cast<CRecord*>(pContext);
  const char* pszName = base_loop_CurrentTaskName();
  pRecord->seenName = pszName == nullptr ? "(none)" : pszName;
  pRecord->iRuns.fetch_add(1);
  return BASE_TASK_DONE;
}

void BASE_CALL Release(void* pContext) { static_cast<CRecord*>(pContext)->iReleases.fetch_add(1); }

base_task CountTask(CRecord* pRecord, const char* pszName = "test.count") {
  return base_task{pszName, Count, Release, pRecord};
}

TEST(CLoopTest, WorkerRunsNamedTasksAndReleasesEachOnce) {
  base_loop* pLoop = nullptr;
  ASSERT_EQ(base_loop_CreateWorkThread(&pLoop), BASE_OK);
  CRecord record;
  const base_task task = CountTask(&record);
  EXPECT_EQ(base_loop_PostTask(pLoop, &task), BASE_E_REFUSED);
  EXPECT_EQ(record.iReleases.load(), 1);
  ASSERT_EQ(base_loop_Start(pLoop), BASE_OK);
  int32_t iThread = 0;
  EXPECT_EQ(base_loop_GetRunThreadID(pLoop, &iThread), BASE_OK);
  EXPECT_NE(iThread, 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(base_loop_PostTask(pLoop, &task), BASE_OK);
  EXPECT_EQ(base_loop_Quit(pLoop), BASE_OK);
  EXPECT_EQ(record.iRuns.load(), 50);
  EXPECT_EQ(record.iReleases.load(), 51);
  EXPECT_EQ(record.seenName, "test.count");
  EXPECT_EQ(base_loop_CurrentTaskName(), nullptr);
  base_loop_Destroy(pLoop);
}

TEST(CLoopTest, DestroyReleasesQueuedTasksUnrun) {
  base_loop* pLoop = nullptr;
  ASSERT_EQ(base_loop_CreateMainThread(&pLoop), BASE_OK);
  ASSERT_EQ(base_loop_Start(pLoop), BASE_OK);
  CRecord record;
  const base_task task = CountTask(&record);
  ASSERT_EQ(base_loop_PostTask(pLoop, &task), BASE_OK);
  ASSERT_EQ(base_loop_PostDelayTask(pLoop, &task), BASE_OK);
  ASSERT_EQ(base_loop_PostPriorityTask(pLoop, &task), BASE_OK);
  uint32_t iCount = 0;
  EXPECT_EQ(base_loop_GetWorkDelayTaskCount(pLoop, &iCount), BASE_OK);
  EXPECT_EQ(iCount, 1u);
  base_loop_Destroy(pLoop);
  EXPECT_EQ(record.iRuns.load(), 0);
  EXPECT_EQ(record.iReleases.load(), 3);
}

TEST(CLoopTest, InvalidArgumentsAreRefusedAndStillReleased) {
  CRecord record;
  const base_task task = CountTask(&record);
  EXPECT_EQ(base_loop_PostTask(nullptr, &task), BASE_E_INVALID_ARG);
  EXPECT_EQ(record.iReleases.load(), 1);
  base_loop* pLoop = nullptr;
  ASSERT_EQ(base_loop_CreateMainThread(&pLoop), BASE_OK);
  base_task noRun{"test.norun", nullptr, Release, &record};
  EXPECT_EQ(base_loop_PostTask(pLoop, &noRun), BASE_E_INVALID_ARG);
  EXPECT_EQ(record.iReleases.load(), 2);
  EXPECT_EQ(base_loop_PostTask(pLoop, nullptr), BASE_E_INVALID_ARG);
  uint32_t iCount = 0;
  EXPECT_EQ(base_loop_GetWorkTaskCount(nullptr, &iCount), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_loop_GetWorkTaskCount(pLoop, nullptr), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_loop_GetNamed(6, &pLoop), BASE_E_INVALID_ARG);
  EXPECT_EQ(base_loop_GetNamed(-1, &pLoop), BASE_E_INVALID_ARG);
  base_loop_Destroy(pLoop);
  base_loop_Destroy(nullptr);
}

struct CMainRecord {
  base_loop* pLoop = nullptr;
  std::string order;
  int iPasses = 0;
};

int32_t BASE_CALL Ordinary(void* pContext) {
  static_cast<CMainRecord*>(pContext)->order += 'o';
  return BASE_TASK_DONE;
}

int32_t BASE_CALL Priority(void* pContext) {
  static_cast<CMainRecord*>(pContext)->order += 'p';
  return BASE_TASK_DONE;
}

int32_t BASE_CALL DelayTwiceThenStop(void* pContext) {
  auto* pRecord = static_cast<CMainRecord*>(pContext);
  pRecord->order += 'd';
  if (++pRecord->iPasses < 3) return BASE_TASK_STILL_DELAY;
  base_loop_Stop(pRecord->pLoop);
  return BASE_TASK_DONE;
}

int32_t BASE_CALL Failing(void* pContext) {
  static_cast<CMainRecord*>(pContext)->order += 'f';
  return BASE_E_CALLBACK;
}

TEST(CLoopTest, MainLoopServesPriorityFirstAndDelayedInPasses) {
  CMainRecord record;
  ASSERT_EQ(base_loop_CreateMainThread(&record.pLoop), BASE_OK);
  ASSERT_EQ(base_loop_Start(record.pLoop), BASE_OK);
  const base_task ordinary{"test.ordinary", Ordinary, nullptr, &record};
  const base_task priority{"test.priority", Priority, nullptr, &record};
  const base_task delayed{"test.delayed", DelayTwiceThenStop, nullptr, &record};
  ASSERT_EQ(base_loop_PostTask(record.pLoop, &ordinary), BASE_OK);
  ASSERT_EQ(base_loop_PostPriorityTask(record.pLoop, &priority), BASE_OK);
  ASSERT_EQ(base_loop_PostDelayTask(record.pLoop, &delayed), BASE_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(base_loop_Run(record.pLoop), BASE_OK);
  EXPECT_EQ(record.order, "poddd");
  // Delayed passes are at least 100 ms apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  base_loop_Destroy(record.pLoop);
}

TEST(CLoopTest, FailingCallbackEndsRunWithItsResultAndTheLoopRunsOn) {
  CMainRecord record;
  ASSERT_EQ(base_loop_CreateMainThread(&record.pLoop), BASE_OK);
  ASSERT_EQ(base_loop_Start(record.pLoop), BASE_OK);
  const base_task failing{"test.failing", Failing, nullptr, &record};
  const base_task ordinary{"test.ordinary", Ordinary, nullptr, &record};
  ASSERT_EQ(base_loop_PostTask(record.pLoop, &failing), BASE_OK);
  ASSERT_EQ(base_loop_PostTask(record.pLoop, &ordinary), BASE_OK);
  EXPECT_EQ(base_loop_Run(record.pLoop), BASE_E_CALLBACK);
  EXPECT_EQ(record.order, "f");
  // The rest of the batch stays for the next run, as after a throwing C++ task.
  const base_task delayed{"test.delayed", DelayTwiceThenStop, nullptr, &record};
  ASSERT_EQ(base_loop_PostDelayTask(record.pLoop, &delayed), BASE_OK);
  EXPECT_EQ(base_loop_Run(record.pLoop), BASE_OK);
  EXPECT_EQ(record.order.substr(0, 2), "fo");
  base_loop_Destroy(record.pLoop);
}

TEST(CLoopTest, WorkerLoopIsNotRunByTheHost) {
  base_loop* pLoop = nullptr;
  ASSERT_EQ(base_loop_CreateWorkThread(&pLoop), BASE_OK);
  EXPECT_EQ(base_loop_Run(pLoop), BASE_E_INVALID_ARG);
  base_loop_Destroy(pLoop);
}

TEST(CLoopTest, NamedHandlesReachTheSameInstancesAsCpp) {
  base_loop* pNotify = nullptr;
  ASSERT_EQ(base_loop_GetNamed(BASE_LOOP_NOTIFY, &pNotify), BASE_OK);
  ASSERT_EQ(base_loop_Start(pNotify), BASE_OK);
  int32_t iThread = 0;
  ASSERT_EQ(base_loop_GetRunThreadID(pNotify, &iThread), BASE_OK);
  EXPECT_EQ(iThread, singleton<Base::CMessageLoopForNotify>::instance()->GetRunThreadID());
  CRecord record;
  const base_task task = CountTask(&record, "test.notify");
  ASSERT_EQ(base_loop_PostTask(pNotify, &task), BASE_OK);
  EXPECT_EQ(base_loop_FreeNamed(BASE_LOOP_NOTIFY), BASE_OK);
  // Run or not, the task is released by the time the loop is freed.
  EXPECT_EQ(record.iReleases.load(), 1);
  // The handle outlives the instance: the next call reaches a new, stopped one.
  EXPECT_EQ(base_loop_PostTask(pNotify, &task), BASE_E_REFUSED);
  EXPECT_EQ(base_loop_FreeNamed(BASE_LOOP_NOTIFY), BASE_OK);

  base_loop* pMain = nullptr;
  ASSERT_EQ(base_loop_GetNamed(BASE_LOOP_MAIN, &pMain), BASE_OK);
  ASSERT_EQ(base_loop_Start(pMain), BASE_OK);
  CRecord mainRecord;
  const base_task mainTask = CountTask(&mainRecord, "test.main");
  ASSERT_EQ(base_loop_PostTask(pMain, &mainTask), BASE_OK);
  ASSERT_EQ(base_loop_PostExitTask(pMain), BASE_OK);
  EXPECT_EQ(base_loop_Run(pMain), BASE_OK);
  EXPECT_EQ(mainRecord.iRuns.load(), 1);
  EXPECT_EQ(mainRecord.seenName, "test.main");
  EXPECT_EQ(base_loop_FreeNamed(BASE_LOOP_MAIN), BASE_OK);
  EXPECT_EQ(base_loop_FreeNamed(42), BASE_E_INVALID_ARG);
}

// A failing task on a worker loop's own thread: the C callback's failure and a C++ task's
// exception end the process the same way (the exception leaves the thread's function).
class CThrowingTask : public Base::CTask {
 public:
  bool Run() override { throw std::runtime_error("task failed"); }
};

int RunFailingWorker(bool bThroughC) {
  Base::CMessageLoopWorkThread loop;
  loop.Start();
  if (bThroughC) {
    base_loop* pLoop = nullptr;
    base_loop_CreateWorkThread(&pLoop);
    base_loop_Start(pLoop);
    static CMainRecord s_record;
    const base_task task{"test.failing", Failing, nullptr, &s_record};
    base_loop_PostTask(pLoop, &task);
  } else {
    loop.PostTask(new CThrowingTask);
  }
  std::this_thread::sleep_for(std::chrono::seconds(20));
  return 0;
}

BASE_TEST_PEER(CFailingWorker) { return RunFailingWorker(true); }
BASE_TEST_PEER(CppThrowingWorker) { return RunFailingWorker(false); }

TEST(CLoopTest, FailingCallbackOnAWorkerThreadEndsTheProcessAsAThrowingCppTask) {
  int aExitCodes[2] = {0, 0};
  const char* const aPeers[2] = {"CFailingWorker", "CppThrowingWorker"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(aPeers[i]);
    testsupport::CChildProcess child;
    ASSERT_TRUE(testsupport::StartPeer(child, aPeers[i]));
    ASSERT_TRUE(child.Wait(15000));
    aExitCodes[i] = child.ExitCode();
  }
  EXPECT_NE(aExitCodes[0], 0);
  EXPECT_EQ(aExitCodes[0], aExitCodes[1]);
}

}  // namespace

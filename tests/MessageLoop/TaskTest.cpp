#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "Base/MessageLoop.h"

namespace {

class CSwitchDelayTask : public Base::CDelayTask {
 public:
  bool Run() override { return true; }
  void EndDelay() { m_bStillDelay = false; }
};

}  // namespace

TEST(CDelayTaskTest, CopiesCarryTheSourcesDelayFlag) {
  CSwitchDelayTask ended;
  ended.EndDelay();
  CSwitchDelayTask fresh;
  EXPECT_TRUE(fresh.IsStillDelay());
  EXPECT_FALSE(ended.IsStillDelay());

  CSwitchDelayTask copied(ended);
  EXPECT_FALSE(copied.IsStillDelay());
  CSwitchDelayTask assigned;
  assigned = ended;
  EXPECT_FALSE(assigned.IsStillDelay());
  assigned = fresh;
  EXPECT_TRUE(assigned.IsStillDelay());
}

namespace {

struct CTaskCounts {
  int iRun = 0;
  int iDeleted = 0;
  int iMisaligned = 0;
};

class CCountedTask : public Base::CTask {
 public:
  explicit CCountedTask(CTaskCounts* pCounts) : m_pCounts(pCounts) {}
  CTaskCounts* Counts() const { return m_pCounts; }
  ~CCountedTask() override { ++m_pCounts->iDeleted; }
  bool Run() override {
    ++m_pCounts->iRun;
    return true;
  }

 private:
  CTaskCounts* m_pCounts;
};

// Larger than a cache line and aligned to one: the over-aligned forms of new.
class alignas(64) CAlignedTask : public CCountedTask {
 public:
  explicit CAlignedTask(CTaskCounts* pCounts) : CCountedTask(pCounts) {}
  bool Run() override {
    if (reinterpret_cast<uintptr_t>(this) % 64 != 0) ++Counts()->iMisaligned;
    return CCountedTask::Run();
  }

 private:
  char m_aPayload[100] = {};
};

// A task with a large member and one without: sizes on both sides of what the library recycles.
class CLargeTask : public CCountedTask {
 public:
  explicit CLargeTask(CTaskCounts* pCounts) : CCountedTask(pCounts) {}
  char m_aPayload[4000] = {};
};

class CThrowingTask : public Base::CTask {
 public:
  CThrowingTask() { throw std::runtime_error("no task"); }
  bool Run() override { return true; }
};

}  // namespace

TEST(CTaskTest, EveryFormOfNewMakesATaskTheLoopRunsAndDeletes) {
  CTaskCounts counts;
  Base::CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  const std::vector<Base::CTask*> tasks = {
      new CCountedTask(&counts),
      new (std::nothrow) CCountedTask(&counts),
      ::new CCountedTask(&counts),
      new CAlignedTask(&counts),
      new (std::nothrow) CAlignedTask(&counts),
      new CLargeTask(&counts),
      ::new CLargeTask(&counts),
  };
  for (Base::CTask* pTask : tasks) ASSERT_NE(pTask, nullptr);
  for (Base::CTask* pTask : tasks) EXPECT_TRUE(loop.PostTask(pTask));
  loop.Quit();
  loop.Run();
  // Rounds of one size below the backlog limit, so blocks freed in one round serve the next.
  constexpr int kRounds = 5;
  constexpr int kPerRound = 150;
  for (int iRound = 0; iRound < kRounds; ++iRound) {
    ASSERT_TRUE(loop.Start());
    for (int i = 0; i < kPerRound; ++i) EXPECT_TRUE(loop.PostTask(new CCountedTask(&counts)));
    loop.Quit();
    loop.Run();
  }
  const int iTotal = static_cast<int>(tasks.size()) + kRounds * kPerRound;
  EXPECT_EQ(counts.iRun, iTotal);
  EXPECT_EQ(counts.iDeleted, iTotal);
  EXPECT_EQ(counts.iMisaligned, 0);
}

TEST(CTaskTest, PlacementNewAndAThrowingConstructorBehaveAsForAnyClass) {
  CTaskCounts counts;
  alignas(CCountedTask) unsigned char buffer[sizeof(CCountedTask)];
  Base::CTask* pTask = new (buffer) CCountedTask(&counts);
  EXPECT_TRUE(pTask->Run());
  pTask->~CTask();
  EXPECT_EQ(counts.iDeleted, 1);

  // The memory goes back (the leak checker of the address-checked build would say otherwise).
  EXPECT_THROW(new CThrowingTask, std::runtime_error);
  EXPECT_THROW((new (std::nothrow) CThrowingTask), std::runtime_error);
}

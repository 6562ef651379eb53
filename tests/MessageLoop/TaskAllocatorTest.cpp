#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "MessageLoop/TaskAllocator.h"

namespace {

using Base::details::AllocateTaskBlock;
using Base::details::FreeTaskBlock;
using Base::details::ThreadCachedTaskBlocks;

class TaskAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Base::details::ThreadPoolsTaskBlocks()) GTEST_SKIP() << "tasks use the heap directly here";
  }
};

std::vector<void*> AllocateMany(size_t iCount, size_t iSize) {
  std::vector<void*> blocks;
  for (size_t i = 0; i < iCount; ++i) blocks.push_back(AllocateTaskBlock(iSize));
  return blocks;
}

void FreeAll(const std::vector<void*>& blocks, size_t iSize) {
  for (void* p : blocks) FreeTaskBlock(p, iSize);
}

}  // namespace

TEST_F(TaskAllocatorTest, AFreedBlockServesOnlyItsOwnSizeAgain) {
  void* pSmall = AllocateTaskBlock(24);
  FreeTaskBlock(pSmall, 24);
  void* pLarger = AllocateTaskBlock(32);
  EXPECT_NE(pLarger, pSmall);
  EXPECT_EQ(AllocateTaskBlock(24), pSmall);
  FreeTaskBlock(pSmall, 24);
  FreeTaskBlock(pLarger, 32);

  // A block the heap gave (a task made with ::new) may enter and serves its size.
  void* pForeign = ::operator new(40);
  FreeTaskBlock(pForeign, 40);
  EXPECT_EQ(AllocateTaskBlock(40), pForeign);
  FreeTaskBlock(pForeign, 40);
  FreeTaskBlock(nullptr, 40);
}

TEST_F(TaskAllocatorTest, BlocksFreedOnAnotherThreadComeBackAndNoThreadHoardsThem) {
  constexpr size_t kSize = 48;
  constexpr size_t kCount = 4000;
  const std::vector<void*> blocks = AllocateMany(kCount, kSize);
  size_t iKeptByFreer = 0;
  std::thread freer([&] {
    FreeAll(blocks, kSize);
    iKeptByFreer = ThreadCachedTaskBlocks();
  });
  freer.join();
  EXPECT_LT(iKeptByFreer, size_t{100});

  const std::set<void*> freed(blocks.begin(), blocks.end());
  const std::vector<void*> again = AllocateMany(kCount, kSize);
  const size_t iReused = static_cast<size_t>(
      std::count_if(again.begin(), again.end(), [&](void* p) { return freed.count(p) != 0; }));
  // The depot keeps a bounded number; the rest went back to the heap.
  EXPECT_GE(iReused, size_t{1000});
  FreeAll(again, kSize);
  EXPECT_LT(ThreadCachedTaskBlocks(), size_t{100});
}

TEST_F(TaskAllocatorTest, SizesOutsideTheListsUseTheHeap) {
  for (size_t iSize : {size_t{1}, size_t{12}, size_t{264}, size_t{100000}}) {
    void* p = AllocateTaskBlock(iSize);
    ASSERT_NE(p, nullptr);
    const size_t iBefore = ThreadCachedTaskBlocks();
    FreeTaskBlock(p, iSize);
    EXPECT_EQ(ThreadCachedTaskBlocks(), iBefore) << iSize;
  }
}

#if !defined(_WIN32)
// The heap keeps working in a child made by fork() while other threads were inside it; so must
// task memory, whatever another thread was doing with the shared depot at that moment.
TEST_F(TaskAllocatorTest, ForkedChildAllocatesWhileOtherThreadsWereUsingTheDepot) {
  constexpr size_t kSize = 48;
  constexpr int kForks = 300;
  std::atomic<bool> bDone{false};
  std::vector<std::thread> hammers;
  for (int i = 0; i < 3; ++i) {
    // Each round hands two batches to the depot and takes them back.
    hammers.emplace_back([&] {
      while (!bDone.load(std::memory_order_relaxed)) FreeAll(AllocateMany(128, kSize), kSize);
    });
  }
  int iHung = -1;
  for (int iFork = 0; iFork < kForks && iHung < 0; ++iFork) {
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
      FreeAll(AllocateMany(256, kSize), kSize);
      _exit(0);
    }
    int iStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t ended = 0;
    while ((ended = waitpid(pid, &iStatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &iStatus, 0);
      iHung = iFork;
      break;
    }
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << "fork " << iFork;
  }
  bDone = true;
  for (std::thread& hammer : hammers) hammer.join();
  EXPECT_EQ(-1, iHung) << "the child of fork " << iHung << " hung in task memory";
}
#endif

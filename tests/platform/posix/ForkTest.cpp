#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Fork.h"

namespace {

std::mutex g_held;
std::atomic<int> g_iBefore{0};
std::atomic<int> g_iAfter{0};

void LockHeld() {
  g_held.lock();
  ++g_iBefore;
}

void UnlockHeld() {
  ++g_iAfter;
  g_held.unlock();
}

}  // namespace

// The child gets the lock free, with both calls made on its side of the fork; the parent had
// both calls too.
TEST(ForkTest, LockTakenBeforeAForkIsFreeAfterItInParentAndChild) {
  ASSERT_TRUE(Base::platform::HoldAcrossFork(&LockHeld, &UnlockHeld));
  const pid_t pid = fork();
  ASSERT_NE(-1, pid);
  if (pid == 0) {
    const bool bFree = g_held.try_lock();
    _exit(bFree && g_iBefore == 1 && g_iAfter == 1 ? 0 : 1);
  }
  int iStatus = 0;
  ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
  EXPECT_TRUE(WIFEXITED(iStatus));
  EXPECT_EQ(0, WEXITSTATUS(iStatus));
  EXPECT_EQ(1, g_iBefore.load());
  EXPECT_EQ(1, g_iAfter.load());
  ASSERT_TRUE(g_held.try_lock());
  g_held.unlock();
}

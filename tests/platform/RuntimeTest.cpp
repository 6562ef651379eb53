#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Base/Runtime.h"
#include "platform/tilo.h"
#include "tests/support/ReturnsOnItsOwn.h"
#include "tests/support/TempDir.h"

TEST(TiloFileTest, OpenWriteCloseAndFailures) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("a.bin");
  void* h = TILO_OpenFile(path.c_str(), 22, 8192);
  // A failed open gives INVALID_HANDLE_VALUE, as hBad shows further down, so a null check alone
  // would miss it; both values are ruled out before the handle is used.
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_NE(nullptr, h);
  int64_t iWritten = 0;
  EXPECT_EQ(0, TILO_WriteFile(h, "hello", 5, &iWritten));
  EXPECT_EQ(5, iWritten);
  EXPECT_EQ(0, TILO_CloseFile(h));
  // Read back after the close, so the check does not depend on when written bytes reach the file.
  EXPECT_EQ("hello", testsupport::ReadFileText(path));
  EXPECT_EQ(0, TILO_AccessFile(path.c_str(), 0));

  // A missing directory makes every caller's open fail recognisably.
  void* hBad = TILO_OpenFile(dir.File("no/such/file").c_str(), 39, 24576);
  EXPECT_EQ(INVALID_HANDLE_VALUE, hBad);
  // The failed handle is passed on deliberately: writing and closing must both report an error for
  // it.
  EXPECT_NE(0, TILO_WriteFile(hBad, "x", 1, &iWritten));
  EXPECT_NE(0, TILO_CloseFile(hBad));
  EXPECT_EQ(0, TILO_DeleteFile(path.c_str()));
  EXPECT_EQ(-1, TILO_AccessFile(path.c_str(), 0));
}

// Appending handles (the log file of two processes, say) keep what the file held and write at
// its end, each of them, as O_APPEND does.
TEST(TiloFileTest, AppendingHandlesKeepTheFileAndShareItsEnd) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("log.txt");
  testsupport::WriteFileText(path, "old\n");
  const int kAppend = TILO_FOPEN_WRITE | TILO_FOPEN_CREATE | TILO_FOPEN_APPEND;
  void* hFirst = TILO_OpenFile(path.c_str(), kAppend, 0);
  void* hSecond = TILO_OpenFile(path.c_str(), kAppend, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, hFirst);
  ASSERT_NE(INVALID_HANDLE_VALUE, hSecond);
  EXPECT_EQ(0, TILO_WriteFile(hFirst, "a\n", 2, nullptr));
  EXPECT_EQ(0, TILO_WriteFile(hSecond, "b\n", 2, nullptr));
  EXPECT_EQ(0, TILO_WriteFile(hFirst, "c\n", 2, nullptr));
  EXPECT_EQ(0, TILO_CloseFile(hFirst));
  EXPECT_EQ(0, TILO_CloseFile(hSecond));
  EXPECT_EQ("old\na\nb\nc\n", testsupport::ReadFileText(path));
}

TEST(TiloDirTest, IterationYieldsDotEntries) {
  testsupport::CTempDir dir;
  ASSERT_EQ(0, TILO_MakeDir(dir.File("sub").c_str()));
  testsupport::WriteFileText(dir.File("f.txt"), "x");
  void* hDir = TILO_OpenDir(dir.Path().c_str());
  ASSERT_NE(nullptr, hDir);
  // The order in which a directory yields its entries is not fixed, so the names are compared as a
  // set.
  std::set<std::string> names;
  TILO_DirEntry entry;
  while (TILO_FindFileInDir(hDir, &entry) == 0) names.insert(entry.name);
  TILO_CloseDir(hDir);
  EXPECT_EQ((std::set<std::string>{".", "..", "f.txt", "sub"}), names);
  // A directory open fails with null, unlike a file open, which fails with INVALID_HANDLE_VALUE.
  EXPECT_EQ(nullptr, TILO_OpenDir(dir.File("f.txt").c_str()));
  EXPECT_EQ(0, TILO_RemoveDir(dir.File("sub").c_str()));
}

TEST(TiloEventTest, WaitTimesOutAndWakes) {
  TILO_Event h = TILO_CreateEvent(0);
  EXPECT_EQ(258, TILO_WaitForSingleObject(h, 10));
  std::thread t([h] { TILO_SetEvent(h); });
  // The thread may set the event before or during this wait. Both orders pass, because the signal
  // stays until a wait takes it.
  EXPECT_EQ(0, TILO_WaitForSingleObject(h, 5000));
  t.join();
  TILO_CloseEvent(h);
}

namespace {
// Thread entry point. p must point to an atomic int that lives until the thread has been waited
// for.
void* CountUp(void* p) {
  static_cast<std::atomic<int>*>(p)->fetch_add(1);
  return nullptr;
}
}  // namespace

// A successful wait takes an auto-reset signal; a manual-reset one stays until reset. Setting a
// signalled event changes nothing.
TEST(TiloEventTest, AutoResetWaitsTakeTheSignalManualResetKeepsIt) {
  struct Case {
    int iManualReset;
    // Result of the wait that follows a successful one: 258 when the first wait used up the
    // signal, 0 when the signal is still there.
    int iSecondWait;
  };
  const Case kCases[] = {{0, 258}, {1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iManualReset);
    TILO_Event h = TILO_CreateEvent(c.iManualReset);
    ASSERT_NE(nullptr, h);
    TILO_SetEvent(h);
    // If sets were counted, the auto-reset case would give 0 for the second wait instead of 258.
    TILO_SetEvent(h);
    EXPECT_EQ(0, TILO_WaitForSingleObject(h, 0));
    EXPECT_EQ(c.iSecondWait, TILO_WaitForSingleObject(h, 0));
    // Needed for the manual-reset case, whose signal is still set here; without it the last wait
    // would give 0.
    TILO_ResetEvent(h);
    EXPECT_EQ(258, TILO_WaitForSingleObject(h, 0));
    TILO_CloseEvent(h);
  }
}

// One auto-reset signal releases one of two waiting threads; a manual-reset one releases both.
TEST(TiloEventTest, ASignalReleasesOneWaiterOrAllOfThem) {
  struct Case {
    int iManualReset;
    int iReleased;
  };
  const Case kCases[] = {{0, 1}, {1, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iManualReset);
    TILO_Event h = TILO_CreateEvent(c.iManualReset);
    std::atomic<int> iWaiting{0};
    std::atomic<int> iReleased{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&] {
        // Counted before the wait starts, so the signal may come before a waiter really blocks.
        // That is harmless: the signal is kept until a wait takes it.
        ++iWaiting;
        // The limit lets the auto-reset case end: the waiter that gets no signal times out, is not
        // counted and can be joined.
        if (TILO_WaitForSingleObject(h, 500) == 0) ++iReleased;
      });
    }
    while (iWaiting.load() < 2) std::this_thread::yield();
    TILO_SetEvent(h);
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(c.iReleased, iReleased.load());
    TILO_CloseEvent(h);
  }
}

// The thread whose wait took the signal may free the event at once: the setter must be done with
// it by then (otherwise a race with the destruction under ThreadSanitizer).
TEST(TiloEventTest, WaiterMayCloseTheEventAsSoonAsItsWaitReturns) {
  // The setter and the closing waiter overlap for a very short time, so many rounds are run to hit
  // it.
  for (int iRound = 0; iRound < 200; ++iRound) {
    TILO_Event h = TILO_CreateEvent(0);
    ASSERT_NE(nullptr, h);
    std::atomic<bool> bWaiting{false};
    std::thread waiter([h, &bWaiting] {
      bWaiting = true;
      // A wait may time out before the main thread has set the event, so it is repeated until the
      // signal arrives.
      while (TILO_WaitForSingleObject(h, 100) != 0) {
      }
      TILO_CloseEvent(h);
    });
    while (!bWaiting.load()) std::this_thread::yield();
    // From this call on the waiter owns the event and may already have closed it, so the main
    // thread must not use h again.
    TILO_SetEvent(h);
    waiter.join();
  }
}

TEST(TiloThreadTest, CreateAndWait) {
  std::atomic<int> iCount{0};
  TILO_Thread h = TILO_Thread_Create(&CountUp, &iCount, 0, 0, 0, 0);
  ASSERT_NE(nullptr, h);
  // The wait guarantees that CountUp has finished before the count is read and before iCount goes
  // out of scope.
  EXPECT_EQ(0, TILO_Thread_Wait(h));
  EXPECT_EQ(1, iCount.load());
  EXPECT_GT(TILO_GetCurrentThreadId(), 0);
}

TEST(TiloTickTest, TestClockAdvancesTick) {
  const int64_t iBefore = TILO_GetTimeTick64();
  TILO_AdvanceTimeTickForTest(60000);
  // Real time passes between the two readings as well, so the difference may exceed the 60000 that
  // were added.
  EXPECT_GE(TILO_GetTimeTick64() - iBefore, 60000);
}

namespace {

using testsupport::ReturnsOnItsOwn;

// Whether another thread can take the lock now (it waits up to 10 s for it when not).
template <typename Lock>
bool FreeForOtherThreads(Lock* pLock) {
  // The lock is given back in the same call, so a success leaves it free for the next check. After
  // a false result the helper may still be blocked on pLock, so the lock has to outlive the
  // caller.
  return ReturnsOnItsOwn([pLock] {
    pLock->lock();
    pLock->unlock();
  });
}

// TILO_Mutex with the lock()/unlock() spelling of the other two.
struct CTiloMutexLock {
  TILO_Mutex mutex;
  void lock() { mutex.Lock(); }
  void unlock() { mutex.Unlock(); }
};

// The fixture holds nothing; it ties the test to the list of lock types, and the test makes its
// own locks from TypeParam.
template <typename Lock>
class TiloLockTest : public ::testing::Test {};
using LockTypes = ::testing::Types<CTiloMutexLock, tilo::tilo_mutex, tilo::tilo_recursive_mutex>;
TYPED_TEST_SUITE(TiloLockTest, LockTypes);

}  // namespace

TYPED_TEST(TiloLockTest, OwnerMayLockAgainAndOthersWaitForTheLastUnlock) {
  auto* pLock = new TypeParam;  // leaked when it deadlocks: a blocked thread still uses it
  ASSERT_TRUE(ReturnsOnItsOwn([pLock] {
    pLock->lock();
    pLock->lock();
    pLock->unlock();
    pLock->unlock();
  })) << "the owner could not lock again";
  delete pLock;

  // A local lock will do here: the check above has shown that an owner can lock twice without
  // blocking itself.
  TypeParam lock;
  std::promise<void> locked;
  std::promise<void> release;
  std::thread owner([&] {
    lock.lock();
    lock.lock();
    // Announced after the second lock, so the other thread starts against a lock that is held
    // twice.
    locked.set_value();
    release.get_future().wait();
    lock.unlock();
    lock.unlock();
  });
  locked.get_future().wait();
  std::atomic<bool> bTaken{false};
  std::thread other([&] {
    lock.lock();
    bTaken = true;
    lock.unlock();
  });
  // Gives the other thread time to take the lock wrongly. A slow start could hide such an error
  // but cannot make a correct lock fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(bTaken) << "taken while its owner held it";
  release.set_value();
  owner.join();
  other.join();
  EXPECT_TRUE(bTaken);
}

TEST(TiloGuardTest, ReleaseTwiceIsHarmless) {
  auto* pMutex = new CTiloMutexLock;  // leaked when a lock is left held
  {
    TILO_Guard guard(&pMutex->mutex);
    guard.Release();
    guard.Release();
    // Checked while the guard is still in scope, so it is Release that freed the lock and not the
    // destructor, which runs afterwards as a third release.
    EXPECT_TRUE(FreeForOtherThreads(pMutex)) << "the first guard still holds the lock";
  }
  ASSERT_TRUE(ReturnsOnItsOwn([pMutex] {
    TILO_Guard outer(&pMutex->mutex);
    // Destroyed before outer, so the hold count goes from 2 to 1 to 0. Had one guard kept its
    // hold, the check from another thread below would fail.
    TILO_Guard nested(&pMutex->mutex);  // the owner takes it once more
  })) << "a guard of the owner could not lock again";
  EXPECT_TRUE(FreeForOtherThreads(pMutex)) << "each guard releases its own lock";
  delete pMutex;
}

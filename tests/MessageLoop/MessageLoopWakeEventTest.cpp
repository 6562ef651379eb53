// A loop whose wake-up event could not be made (no memory at construction) must still idle
// without burning a core and still run what is posted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <new>
#include <thread>

#include "Base/MessageLoop.h"
#include "tests/MessageLoop/LoopTestSupport.h"
#include "tests/support/ProcessCpu.h"

namespace {

// The runtime allocates its events with the non-throwing new; while this is set, that fails.
std::atomic<bool> g_bFailNothrowNew{false};

}  // namespace

void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (g_bFailNothrowNew.load()) return nullptr;
  try {
    return ::operator new(iSize);
  } catch (...) {
    return nullptr;
  }
}

TEST(CMessageLoopWakeEventTest, LoopWithoutAnEventIdlesQuietlyAndStillRunsPosts) {
  looptest::CCounters counters;
  g_bFailNothrowNew = true;
  Base::CMessageLoopMainThread loop;
  ASSERT_TRUE(loop.Start());
  std::thread server([&] { loop.Run(); });
  // An idle loop blocks between its checks; one that spins uses a core for the whole time.
  const double dCpuBefore = testsupport::ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double dCpuUsed = testsupport::ProcessCpuSeconds() - dCpuBefore;
  looptest::CLatch ran;
  ASSERT_TRUE(loop.PostTask(new looptest::CFnTask(counters, [&] { ran.Set(); })));
  EXPECT_TRUE(ran.Wait());
  loop.Quit();
  server.join();
  g_bFailNothrowNew = false;
  EXPECT_LT(dCpuUsed, 0.2);
  EXPECT_EQ(0, counters.Live());
}

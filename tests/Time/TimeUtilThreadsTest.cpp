#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;

// The conversions keep no state of their own: threads that convert at once, refreshing the
// zone as they go, all get the single-thread answers.
TEST_F(TimeUtilShanghaiTest, ConcurrentConversionsAgree) {
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&mismatches, t] {
      for (int i = 0; i < 500; ++i) {
        const __int64 tTime = 1728522000 + t * 86400;
        bool bOk = TimeT2StrDatetime(1728522000) == "2024-10-10 09:00:00";
        bOk = bOk && ISOTimeToTimeT("2016-10-10T01:00:00.123+08:00") == 1476032400123;
        bOk = bOk && Time2String(tTime * 1000, 3, "") == TimeT2LocalTimeStrISO(tTime).substr(0, 19);
        bOk = bOk && Time2System(1500).millisecond == 500;
        bOk = bOk && GetTimeZone() == "+08:00";
        bOk = bOk && String2Time("2024-10-10T09:00:00.000+08:00") == 1728522000000;
        if (!bOk) mismatches.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
}

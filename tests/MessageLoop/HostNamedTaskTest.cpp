#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Base/LoopHealth.h"
#include "Base/MessageLoop.h"
#include "MessageLoop/HostNamedTask.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void Capture(int, const char* pszModule, const char* pszMessage, void*) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_lines.push_back(std::string(pszModule) + "|" + pszMessage);
}

class CCallbackTask : public Base::details::CHostNamedTask {
 public:
  const char* HostTaskName() const override { return "decode frame"; }
  bool Run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return true;
  }
};

}  // namespace

TEST(HostNamedTaskTest, LinesAndCountersUseTheHostsName) {
  setenv("BASE_SLOW_TASK_MS", "10", 1);
  kolog::SetSink(&Capture, nullptr);
  Base::CMessageLoopMainThread loop;
  loop.Start();
  ASSERT_TRUE(loop.PostTask(new CCallbackTask));
  loop.Quit();
  loop.Run();
  kolog::SetSink(nullptr, nullptr);
  unsetenv("BASE_SLOW_TASK_MS");
  ASSERT_EQ(1u, g_lines.size());
  EXPECT_NE(std::string::npos, g_lines[0].find("LoopHealth|slow task on thread ")) << g_lines[0];
  EXPECT_NE(std::string::npos, g_lines[0].find(": decode frame ran ")) << g_lines[0];
  Base::SLoopCounters counters;
  ASSERT_TRUE(Base::GetLoopCounters(&loop, &counters));
  EXPECT_STREQ("decode frame", counters.szLongestTask);
}

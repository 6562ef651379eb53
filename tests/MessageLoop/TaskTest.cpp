#include <gtest/gtest.h>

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

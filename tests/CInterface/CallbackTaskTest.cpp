// The library's tasks for C callbacks carry the host's name where the loop's reports look for
// it (a cross-cast to CHostNamedTask), delayed ones included, and release the host's context
// exactly once.
#include <gtest/gtest.h>

#include "CInterface/CallbackTask.h"

namespace {

int32_t BASE_CALL Done(void*) { return BASE_TASK_DONE; }
void BASE_CALL Count(void* pContext) { ++*static_cast<int*>(pContext); }

const char* NameSeenByTheLoop(const Base::CTask& task) {
  const auto* pNamed = dynamic_cast<const Base::details::CHostNamedTask*>(&task);
  return pNamed != nullptr ? pNamed->HostTaskName() : nullptr;
}

TEST(CallbackTaskTest, OrdinaryAndDelayedTasksShowTheHostsName) {
  int iReleased = 0;
  const base_task named{"decode frame", Done, Count, &iReleased};
  const base_task unnamed{nullptr, Done, Count, &iReleased};
  {
    Base::capi::CCallbackTask task(named);
    EXPECT_STREQ(NameSeenByTheLoop(task), "decode frame");
    Base::capi::CCallbackDelayTask delayed(named);
    const Base::CDelayTask& asHeld = delayed;
    EXPECT_STREQ(NameSeenByTheLoop(asHeld), "decode frame");
    Base::capi::CCallbackTask anonymous(unnamed);
    EXPECT_STREQ(NameSeenByTheLoop(anonymous), "(unnamed host task)");
  }
  EXPECT_EQ(iReleased, 3);
}

}  // namespace

// The process-id listing behind IsProcessAlive on Windows: a listing that fills its array is
// repeated in a larger one, so no number of processes leaves one out.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/ProcessList.h"
#include "platform/win/ProcessIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"

namespace {

BASE_TEST_PEER(ProcessIdsSleep) {
  ::Sleep(30000);
  return 0;
}

bool Holds(const std::vector<DWORD>& ids, DWORD pid) {
  return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

}  // namespace

TEST(ProcessIdsTest, ListingThatFillsItsArrayIsRepeatedInALargerOne) {
  testsupport::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeer(child, "ProcessIdsSleep"));
  // A first array of one id, two or three: the system runs more processes than that (this one
  // and its child among them), so each listing fills its first array.
  for (size_t iFirst : {1, 2, 3, 1024}) {
    SCOPED_TRACE(iFirst);
    std::vector<DWORD> ids = {0xFFFFFFFFu};
    ASSERT_TRUE(Base::platform::win::ListProcessIds(iFirst, &ids));
    EXPECT_GT(ids.size(), 2u);
    EXPECT_TRUE(Holds(ids, ::GetCurrentProcessId()));
    EXPECT_TRUE(Holds(ids, static_cast<DWORD>(child.Pid())));
    EXPECT_FALSE(Holds(ids, 0xFFFFFFFFu)) << "what *pIds held before is replaced";
  }
  std::vector<DWORD> ids;
  ASSERT_TRUE(Base::platform::win::ListProcessIds(0, &ids)) << "no array is made one of one id";
  EXPECT_TRUE(Holds(ids, ::GetCurrentProcessId()));

  EXPECT_TRUE(Base::platform::IsProcessAlive(child.Pid()));
  ASSERT_TRUE(child.Kill());
  EXPECT_FALSE(Base::platform::IsProcessAlive(child.Pid()));
}

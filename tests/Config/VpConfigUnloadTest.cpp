#include <gtest/gtest.h>

#include <string>

#include "Base/VpConfig.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

// Leaves the process with the monitor still running: the library's unload must stop it.
BASE_TEST_PEER(ExitWithMonitorRunning) {
  CVpConfig::WriteStreamOrLogCreateThread(args.at(0));
  return CVpConfig::GetIsThread() ? 7 : 1;
}

TEST(VpConfigUnloadTest, LeavingWithMonitorRunningStopsAndJoinsIt) {
  testsupport::CTempDir tmp;
  Base::platform::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeer(child, "ExitWithMonitorRunning", {tmp.Path()}));
  ASSERT_TRUE(child.Wait(15000));
  EXPECT_EQ(0, child.TermSignal()) << "the process must not end by std::terminate";
  EXPECT_EQ(7, child.ExitCode());
}

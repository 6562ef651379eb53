#include <gtest/gtest.h>

#include "tests/support/Peer.h"
#include "tests/support/Platform.h"

int main(int argc, char** argv) {
  testsupport::PrepareTestProcess();
  int iExitCode = 0;
  if (testsupport::RunPeerIfRequested(argc, argv, &iExitCode)) return iExitCode;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

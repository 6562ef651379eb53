// Behaviour seen from a second process: leaving with the monitor running, and where the
// library finds its own directory when loaded from elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Base/FileUtil.h"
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
  testsupport::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeer(child, "ExitWithMonitorRunning", {tmp.Path()}));
  ASSERT_TRUE(child.Wait(15000));
  EXPECT_EQ(7, child.ExitCode()) << "the process must not end by std::terminate";
}

// Writes GetConfigFilePath and GetDPConfigFilePath, one per line, into the file args[0].
BASE_TEST_PEER(PrintConfigPaths) {
  std::string strConfig, strDp;
  CVpConfig::GetConfigFilePath(strConfig);
  CVpConfig::GetDPConfigFilePath(strDp);
  return testsupport::WriteFileText(args.at(0), strConfig + "\n" + strDp + "\n") ? 0 : 1;
}

TEST(VpConfigPathTest, LibraryLoadedFromPdDirectoryGivesItsParent) {
  testsupport::CTempDir tmp;
  const std::string strPd = tmp.Path() + "/PD";
  std::filesystem::create_directories(strPd);
  // A copy of the library in a directory named "PD" (any case), found before the build's.
  const std::string strLib = Base::GetLibraryPath("libBase.so", 0) + "/libBase.so.4.0.0.0";
  std::filesystem::copy_file(strLib, strPd + "/libBase.so.4.0.0.0");
  testsupport::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeer(child, "PrintConfigPaths", {tmp.File("out.txt")},
                                     {"LD_LIBRARY_PATH=" + strPd}));
  ASSERT_TRUE(child.Wait(15000));
  ASSERT_EQ(0, child.ExitCode());
  EXPECT_EQ(strPd + "\n" + tmp.Path() + "\n", testsupport::ReadFileText(tmp.File("out.txt")));
}

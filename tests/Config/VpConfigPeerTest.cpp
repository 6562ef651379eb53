// Behaviour seen from a second process: leaving with the monitor running, and where the
// library finds its own directory when loaded from elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/FileUtil.h"
#include "Base/VpConfig.h"
#include "tests/support/ModuleName.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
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
  // A copy of the library in a directory named "PD" (any case), found before the build's: on
  // Windows beside a copy of this program (a program's own folder comes first there; the other
  // libraries are found on PATH), elsewhere on the library path.
  const std::string strBuild = Base::GetLibraryPath(testsupport::LibraryFileName("Base"), 0);
  const std::string strLibFile = testsupport::kWindows ? "Base.dll" : "libBase.so.4";
  std::filesystem::copy_file(strBuild + "/" + strLibFile, strPd + "/" + strLibFile);
  testsupport::CChildProcess child;
  if (testsupport::kWindows) {
    const std::string strExe =
        strPd + "/" + std::filesystem::path(testsupport::SelfPath()).filename().string();
    std::filesystem::copy_file(testsupport::SelfPath(), strExe);
    const char* pszPath = std::getenv("PATH");
    ASSERT_TRUE(testsupport::StartPeerAs(child, strExe, "PrintConfigPaths", {tmp.File("out.txt")},
                                         {"PATH=" + strBuild + ";" + (pszPath ? pszPath : "")}));
  } else {
    ASSERT_TRUE(testsupport::StartPeer(child, "PrintConfigPaths", {tmp.File("out.txt")},
                                       {"LD_LIBRARY_PATH=" + strPd}));
  }
  ASSERT_TRUE(child.Wait(15000));
  ASSERT_EQ(0, child.ExitCode());
  // The library's own folder as the system names it, with the build's separators.
  const std::string strPdAsLoaded = testsupport::kWindows ? tmp.Path() + "\\PD" : strPd;
  EXPECT_EQ(strPdAsLoaded + "\n" + tmp.Path() + "\n",
            testsupport::ReadFileText(tmp.File("out.txt")));
}

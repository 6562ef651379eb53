// Who else may change a dump folder on Linux, for a caller that is not root: root's folders
// count as the caller's own (root may change any folder anyway), other users' do not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CrashHandler.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uid_t kNobody = 65534;

// args: folders; the exit code has bit i set when folder i counts as private for this process.
BASE_TEST_PEER(PrivateDirProbe) {
  int iBits = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (Base::platform::SafeIsPrivateDir(args[i].c_str())) iBits |= 1 << i;
  }
  return iBits;
}

}  // namespace

TEST(SafeIsPrivateDirPosixTest, RootsFoldersCountAsTheCallersOwnAndOtherUsersDoNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders away and run as another user";
  if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  struct Case {
    const char* pszName;
    uid_t iOwner;
    mode_t mode;
    bool bPrivate;  // for the caller kNobody
  };
  const Case kCases[] = {
      {"root, others may read", 0, 0755, true},    // an installer's folder
      {"root, sticky", 0, 01777, true},            // /var/tmp and the like
      {"root, others may write", 0, 0777, false},  // anybody may take the dump out
      {"the caller's own", kNobody, 0755, true},
      {"another user's", 12345, 0755, false},  // its owner may take the dump out
      {"another user's, sticky", 12345, 01777, false},
  };
  testsupport::CTempDir dir;
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  std::vector<std::string> folders;
  int iExpected = 0;
  for (const Case& c : kCases) {
    const std::string folder = dir.File(c.pszName);
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::chown(folder.c_str(), c.iOwner, c.iOwner));
    ASSERT_EQ(0, ::chmod(folder.c_str(), c.mode));
    if (c.bPrivate) iExpected |= 1 << folders.size();
    folders.push_back(folder);
  }
  testsupport::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeerUnder(
      child, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
      "PrivateDirProbe", folders));
  ASSERT_TRUE(child.Wait(30000));
  EXPECT_EQ(iExpected, child.ExitCode());
}

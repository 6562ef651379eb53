// Mounting and unmounting shares through stand-in helper programs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Log.h"
#include "Base/DiskDriveUtil.h"
#include "platform/posix/ShareMount.h"
#include "tests/platform/posix/MountStandIn.h"
#include "tests/support/TempDir.h"

namespace {

using Base::platform::posix::MountShare;
using Base::platform::posix::UnmountTarget;

// Log sink that collects messages, one per line. pUser must be a std::string that lives for as
// long as the sink is set.
void CaptureLog(int, const char*, const char* pszMessage, void* pUser) {
  static_cast<std::string*>(pUser)->append(pszMessage).append("\n");
}

}  // namespace

TEST(MountShareTest, PasswordReachesHelperOnlyThroughItsEnvironment) {
  testsupport::CMountStandIn standIn;
  testsupport::CTempDir target;
  // The space shows that the password arrives as one value and is not split on the way.
  const std::string secret = "S3cr3t-pa55 word";
  std::string log;
  // The most detailed level is needed, or a password logged at a lower one would go unnoticed.
  kolog::SetLevel(kolog::kTrace);
  kolog::SetSink(&CaptureLog, &log);
  testing::internal::CaptureStderr();
  const int iResult = MountShare(standIn.Dirs(), "//fileserver/video", target.Path().c_str(),
                                 "operator", secret.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  // Removed before the checks, since the sink writes to a local string that ends with this test.
  kolog::SetSink(nullptr, nullptr);

  EXPECT_EQ(0, iResult);
  // The helper gets just the share and the mount point as arguments; user and password travel in
  // USER and PASSWD.
  EXPECT_EQ((std::vector<std::string>{"//fileserver/video", target.Path()}), standIn.Args());
  EXPECT_EQ("operator", standIn.Read("user"));
  EXPECT_EQ(secret, standIn.Read("passwd"));
  // Searching for the first part of the password also catches a copy that was quoted or cut at the
  // space. The command line matters because other processes can read it.
  EXPECT_EQ(std::string::npos, standIn.Read("cmdline").find("S3cr3t"));
  EXPECT_EQ(std::string::npos, standIn.Read("args").find("S3cr3t"));
  EXPECT_EQ(std::string::npos, err.find("S3cr3t"));
  EXPECT_EQ(std::string::npos, log.find("S3cr3t"));
}

TEST(MountShareTest, ReturnsTheHelpersResultCode) {
  testsupport::CMountStandIn standIn(32);
  testsupport::CTempDir target;
  // The helper's own code, here 32, is passed on unchanged, whereas UnmountTarget turns a failure
  // into -1.
  EXPECT_EQ(32, MountShare(standIn.Dirs(), "//h/s", target.Path().c_str(), "u", "p"));
}

TEST(MountShareTest, MissingPartsAreHandledWithoutAShell) {
  testsupport::CMountStandIn standIn;
  EXPECT_EQ(1, MountShare(standIn.Dirs(), "//h/s", nullptr, "u", "p"));
  // Ran looks for a file that a helper run leaves behind, so these checks have to come before the
  // first successful mount in this test.
  EXPECT_FALSE(standIn.Ran());
  EXPECT_EQ(1, MountShare(standIn.Dirs(), "//h/s", "", "u", "p"));
  EXPECT_FALSE(standIn.Ran());
  // 4 + 508 = 512 characters, which is refused. The target is a usable one, so the length is what
  // stops the mount.
  const std::string longRemote = "//h/" + std::string(508, 's');
  EXPECT_EQ(1, MountShare(standIn.Dirs(), longRemote, "/mnt", "u", "p"));
  EXPECT_FALSE(standIn.Ran());

  // No user or password leaves them out; words with shell syntax and a target that looks like
  // an option stay plain arguments.
  ::setenv("PASSWD", "inherited", 1);
  EXPECT_EQ(0, MountShare(standIn.Dirs(), "//h;$(id)/", "-o uid=0", nullptr, nullptr));
  ::unsetenv("PASSWD");
  // The "./" put before the target keeps a leading "-" from being read as an option. The share
  // still holds its ";" and "$(id)", so no shell has seen it.
  EXPECT_EQ((std::vector<std::string>{"//h;$(id)/", "./-o uid=0"}), standIn.Args());
  // With no password given, the caller's own PASSWD must be removed from the helper's environment
  // and not passed along.
  EXPECT_EQ("unset", standIn.Read("passwd"));
}

TEST(UnmountTargetTest, UnmountsWithLazyDetachWhenForced) {
  testsupport::CMountStandIn standIn;
  EXPECT_EQ(0, UnmountTarget(standIn.Dirs(), "/mnt/share", false));
  // Each run overwrites the recorded arguments, so they are checked before the next call.
  EXPECT_EQ((std::vector<std::string>{"/mnt/share"}), standIn.Args());
  EXPECT_EQ(0, UnmountTarget(standIn.Dirs(), "//host/share", true));
  EXPECT_EQ((std::vector<std::string>{"-l", "//host/share"}), standIn.Args());
  EXPECT_EQ(-1, UnmountTarget(standIn.Dirs(), nullptr, false));
}

TEST(UnmountTargetTest, FailureOfUmountGivesMinusOne) {
  testsupport::CMountStandIn standIn(32);
  EXPECT_EQ(-1, UnmountTarget(standIn.Dirs(), "/mnt/share", false));
}

TEST(MountHelperTest, HelpersInheritOnlyTheStandardDescriptors) {
  testsupport::CMountStandIn standIn;
  testsupport::CTempDir target;
  // A descriptor of the host without close-on-exec, as one opened by another library.
  const int iFd = ::open(target.Path().c_str(), O_RDONLY);
  ASSERT_GE(iFd, 0);
  // dup2 leaves close-on-exec off in the copy, so descriptor 57 would reach the helpers if nothing
  // closed it on the way.
  ASSERT_EQ(testsupport::CMountStandIn::kProbeFd,
            ::dup2(iFd, testsupport::CMountStandIn::kProbeFd));
  ::close(iFd);
  EXPECT_EQ(0, MountShare(standIn.Dirs(), "//h/s", target.Path().c_str(), "u", "p"));
  EXPECT_EQ("closed\n", standIn.Read("probe")) << "mount.cifs";
  EXPECT_EQ(0, UnmountTarget(standIn.Dirs(), target.Path().c_str(), false));
  EXPECT_EQ("closed\n", standIn.Read("probe")) << "umount";
  ::close(testsupport::CMountStandIn::kProbeFd);
}

TEST(MountHelperTest, NoHelperInTheGivenFoldersRunsNothing) {
  testsupport::CMountStandIn standIn;
  standIn.PutOnPath();
  testsupport::CTempDir empty;
  // MountShare gives 127 for a helper that cannot be started, while UnmountTarget gives -1 as for
  // its other failures.
  EXPECT_EQ(127, MountShare({empty.Path()}, "//h/s", "/mnt", "u", "p"));
  EXPECT_EQ(-1, UnmountTarget({empty.Path()}, "/mnt", false));
  // Working helpers were first on PATH, so this shows that neither call fell back to it.
  EXPECT_FALSE(standIn.Ran());
}

TEST(MountHelperTest, HelpersAreNeverTakenFromTheCallersPath) {
  testsupport::CMountStandIn standIn;
  standIn.PutOnPath();
  testsupport::CTempDir target;
  // Keeps error messages of the system's helpers out of the test output; the captured text is
  // thrown away below.
  testing::internal::CaptureStderr();
  // Whatever the system's own helpers make of these (on most machines they fail), the programs
  // of the same names first on PATH must not receive the credentials.
  Base::DiskDriveUtil::MapNetworkDriveToLocal(0, "127.0.0.1", "none", target.Path().c_str(),
                                              "operator", "not-for-path-programs");
  Base::DiskDriveUtil::MapCancelLocalTarget(target.Path().c_str(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(standIn.Ran());
}

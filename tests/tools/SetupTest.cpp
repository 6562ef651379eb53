// The way a new user meets the package: the bootstrap script, the installed tool, its version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Version.h"
#include "Base/VersionUtil.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

namespace {

using toolstest::Contains;
using toolstest::CRun;
using toolstest::RunBasetool;
using toolstest::RunProgram;

TEST(SetupTest, VersionIsTheLibraryVersion) {
  const CRun run = RunBasetool({"--version"});
  EXPECT_EQ(0, run.iExitCode);
  EXPECT_EQ(std::string("basetool, Base library ") + BASE_VERSION_TEXT + "\n", run.out);
  EXPECT_EQ("", run.err);
}

// The compile-time version is the project's version, and the loaded library's.
TEST(SetupTest, VersionMacrosAreTheProjectVersion) {
  EXPECT_STREQ(BASE_VERSION_TEXT, BASE_VERSION_STRING);
  EXPECT_STREQ(BASE_VERSION_STRING, Base::BaseLibVersion());
  const std::string parts =
      std::to_string(BASE_VERSION_MAJOR) + "." + std::to_string(BASE_VERSION_MINOR) + "." +
      std::to_string(BASE_VERSION_PATCH) + "." + std::to_string(BASE_VERSION_TWEAK);
  EXPECT_EQ(BASE_VERSION_STRING, parts);
  EXPECT_EQ(BASE_VERSION_MAJOR * 1000000 + BASE_VERSION_MINOR * 10000 + BASE_VERSION_PATCH * 100 +
                BASE_VERSION_TWEAK,
            BASE_VERSION);
  static_assert(BASE_VERSION >= 4000000 && BASE_VERSION < 5000000, "one number to compare");
}

// A program linked against this release runs with a later release of the same major version:
// it needs the soname libBase.so.MAJOR, which a patch release's file is installed under too.
TEST(SetupTest, InstalledToolRunsWithALaterReleaseOfTheSameMajorVersion) {
#if defined(_WIN32)
  GTEST_SKIP() << "a DLL has no soname";
#else
  testsupport::CTempDir dir;
  const CRun install =
      RunProgram({BASE_CMAKE_COMMAND, "--install", BASE_BINARY_DIR, "--prefix", dir.File("p")});
  ASSERT_EQ(0, install.iExitCode) << install.out << install.err;
  const std::filesystem::path lib = dir.File("p") + "/" + BASE_INSTALL_LIBDIR;
  const std::string major = "libBase.so." + std::to_string(BASE_VERSION_MAJOR);
  // The next patch release replaces the file and the soname's link; the tool is not rebuilt.
  const std::string later = major + "." + std::to_string(BASE_VERSION_MINOR) + "." +
                            std::to_string(BASE_VERSION_PATCH + 1) + ".0";
  std::filesystem::rename(lib / (std::string("libBase.so.") + BASE_VERSION_STRING), lib / later);
  std::filesystem::remove(lib / major);
  std::filesystem::create_symlink(later, lib / major);
  const std::string tool = dir.File("p") + "/" + BASE_INSTALL_BINDIR + "/basetool";
  const CRun version = RunProgram({tool, "--version"}, "", {"LD_LIBRARY_PATH="});
  EXPECT_EQ(0, version.iExitCode) << version.err;
  EXPECT_EQ(std::string("basetool, Base library ") + BASE_VERSION_TEXT + "\n", version.out);
#endif
}

// The installed tree is moved after installing: the tool must find its library relative to
// itself, not through the build tree or LD_LIBRARY_PATH.
TEST(SetupTest, InstalledToolStartsFromAMovedPrefix) {
  testsupport::CTempDir dir;
  const CRun install =
      RunProgram({BASE_CMAKE_COMMAND, "--install", BASE_BINARY_DIR, "--prefix", dir.File("a")});
  ASSERT_EQ(0, install.iExitCode) << install.out << install.err;
  std::filesystem::rename(dir.File("a"), dir.File("moved"));
  const std::string tool = dir.File("moved") + "/" + BASE_INSTALL_BINDIR + "/basetool";
  const CRun version = RunProgram({tool, "--version"}, "", {"LD_LIBRARY_PATH="});
  EXPECT_EQ(0, version.iExitCode) << version.err;
  EXPECT_EQ(std::string("basetool, Base library ") + BASE_VERSION_TEXT + "\n", version.out);
  const CRun guid = RunProgram({tool, "guid"}, "", {"LD_LIBRARY_PATH="});
  EXPECT_EQ(0, guid.iExitCode) << guid.err;
  EXPECT_EQ(33u, guid.out.size()) << guid.out;
}

// scripts/bootstrap against a fake apt-get that reports a held lock a given number of times.
class CFakeApt {
 public:
  CFakeApt() {
    Write("dpkg-query", "exit 1\n");  // nothing is installed
    Write("sleep", "echo \"$*\" >> \"$FAKE_DIR/slept\"\n");
    Write("apt-get",
          "echo \"$*\" >> \"$FAKE_DIR/calls\"\n"
          "n=$(cat \"$FAKE_DIR/locked\" 2>/dev/null || echo 0)\n"
          "if [ \"$n\" -gt 0 ]; then\n"
          "  echo $((n - 1)) > \"$FAKE_DIR/locked\"\n"
          "  echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 "
          "(apt-get)' >&2\n"
          "  echo 'E: Unable to lock directory /var/lib/apt/lists/' >&2\n"
          "  exit 100\n"
          "fi\n"
          "if [ -f \"$FAKE_DIR/broken\" ]; then echo 'E: Unable to locate package x' >&2; exit "
          "100; fi\n"
          "echo \"fake apt-get $1 done\"\n");
  }
  void SetLocked(int iTimes) {
    EXPECT_TRUE(testsupport::WriteFileText(m_dir.File("locked"), std::to_string(iTimes)));
  }
  void SetBroken() { EXPECT_TRUE(testsupport::WriteFileText(m_dir.File("broken"), "")); }
  CRun Bootstrap(const std::string& lockWait) {
    const char* pszPath = std::getenv("PATH");
    std::vector<std::string> env = {
        "PATH=" + m_dir.File("bin") + ":" + (pszPath != nullptr ? pszPath : "/usr/bin:/bin"),
        "FAKE_DIR=" + m_dir.Path()};
    if (!lockWait.empty()) env.push_back("BASE_APT_LOCK_WAIT=" + lockWait);
    return RunProgram({"/bin/bash", std::string(BASE_SOURCE_DIR) + "/scripts/bootstrap"}, "", env);
  }
  std::string Calls() const { return testsupport::ReadFileText(m_dir.File("calls")); }

 private:
  void Write(const std::string& name, const std::string& body) {
    std::filesystem::create_directories(m_dir.File("bin"));
    const std::string path = m_dir.File("bin/" + name);
    EXPECT_TRUE(testsupport::WriteFileText(path, "#!/bin/sh\n" + body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  testsupport::CTempDir m_dir;
};

size_t Lines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t i = 0; (i = text.find(prefix, i)) != std::string::npos; i += prefix.size()) {
    if (i == 0 || text[i - 1] == '\n') ++n;
  }
  return n;
}

TEST(SetupTest, BootstrapWaitsForAHeldPackageLockAndSaysSo) {
  CFakeApt apt;
  apt.SetLocked(2);
  const CRun run = apt.Bootstrap("");
  EXPECT_EQ(0, run.iExitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err,
                       "another package manager is running (held by process 4242 "
                       "(apt-get)); waiting for it to finish, at most"))
      << run.err;
  // Two refused updates, the third one ran, then the install.
  EXPECT_EQ(3u, Lines(apt.Calls(), "update")) << apt.Calls();
  EXPECT_EQ(1u, Lines(apt.Calls(), "install -y --no-install-recommends build-essential"));
  EXPECT_TRUE(Contains(run.out, "fake apt-get install done")) << run.out;
  // The refusals apt printed while the script waited are not repeated to the user.
  EXPECT_FALSE(Contains(run.out + run.err, "Could not get lock")) << run.out << run.err;
}

TEST(SetupTest, BootstrapGivesUpOnALockOrAnOtherFailure) {
  {
    SCOPED_TRACE("the lock stays held past the wait");
    CFakeApt apt;
    apt.SetLocked(1000);
    const CRun run = apt.Bootstrap("0");
    EXPECT_NE(0, run.iExitCode);
    EXPECT_TRUE(Contains(run.err, "gave up after 0s")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Could not get lock /var/lib/apt/lists/lock")) << run.err;
    EXPECT_EQ(1u, Lines(apt.Calls(), "update"));
  }
  {
    SCOPED_TRACE("a failure that is no lock is not retried");
    CFakeApt apt;
    apt.SetBroken();
    const CRun run = apt.Bootstrap("");
    EXPECT_NE(0, run.iExitCode);
    EXPECT_TRUE(Contains(run.out + run.err, "Unable to locate package x"));
    EXPECT_FALSE(Contains(run.err, "waiting")) << run.err;
    EXPECT_EQ("update\n", apt.Calls());
  }
}

}  // namespace

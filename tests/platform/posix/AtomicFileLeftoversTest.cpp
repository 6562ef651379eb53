// What a save killed between creating its temporary file and renaming it leaves behind: the next
// save beside it removes it, while a save still under way keeps its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

using Base::platform::CAtomicFileWriter;
using Base::platform::ReplaceFileAtomically;
using testsupport::CTempDir;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MakeOld(const std::string& path) {
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimes(path.c_str(), old));
}

TEST(AtomicFileLeftoversTest, NextSaveRemovesWhatAKilledSaveLeft) {
  CTempDir dir;
  const std::string path = dir.File("Config_vp.xml");
  ASSERT_TRUE(testsupport::WriteFileText(path, "old"));
  // Killed after writing part of the new content, and killed right after creating the file
  // long ago; the names as the writer makes them. Files of other names stay.
  ASSERT_TRUE(testsupport::WriteFileText(path + ".tmp.k3j5a90", "<config half"));
  ASSERT_TRUE(testsupport::WriteFileText(path + ".tmp.0bq1mq1", ""));
  MakeOld(path + ".tmp.0bq1mq1");
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("other.xml.tmp.k3j5a91"), "keep"));
  ASSERT_TRUE(testsupport::WriteFileText(path + ".bak.k3j5a92", "keep"));

  ASSERT_TRUE(ReplaceFileAtomically(path, "new"));

  EXPECT_EQ("new", testsupport::ReadFileText(path));
  EXPECT_EQ((std::vector<std::string>{"Config_vp.xml", "Config_vp.xml.bak.k3j5a92",
                                      "other.xml.tmp.k3j5a91"}),
            Entries(dir.Path()));
}

TEST(AtomicFileLeftoversTest, SavesUnderWayKeepTheirTemporaryFiles) {
  CTempDir dir;
  const std::string path = dir.File("Config_vp.xml");
  ASSERT_TRUE(testsupport::WriteFileText(path, "old"));
  CAtomicFileWriter slow;
  ASSERT_TRUE(slow.Open(path));
  ASSERT_TRUE(slow.Write("slow", 4));
  // A named temporary file whose writer (this test) holds its lock, and an empty one a moment
  // old, which may be one whose writer has not locked it yet.
  const std::string locked = path + ".tmp.live000";
  ASSERT_TRUE(testsupport::WriteFileText(locked, "<config"));
  const int iLocked = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, iLocked);
  ASSERT_EQ(0, ::flock(iLocked, LOCK_EX));
  ASSERT_TRUE(testsupport::WriteFileText(path + ".tmp.fresh00", ""));

  ASSERT_TRUE(ReplaceFileAtomically(path, "quick"));
  const std::vector<std::string> entries = Entries(dir.Path());
  EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), "Config_vp.xml.tmp.live000"));
  EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), "Config_vp.xml.tmp.fresh00"));
  ::close(iLocked);

  ASSERT_TRUE(slow.Commit());
  EXPECT_EQ("slow", testsupport::ReadFileText(path));
}

}  // namespace

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WholeFile.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using Base::platform::CAtomicFileWriter;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(CAtomicFileWriterTest, PiecesAppearWholeOnlyAtCommit) {
  CTempDir dir;
  const std::string path = dir.File("out.bin");
  ASSERT_TRUE(WriteFileText(path, "old"));
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  CAtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Write("new ", 4));
  ASSERT_TRUE(writer.Write("content", 7));
  EXPECT_EQ("old", ReadFileText(path));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ("new content", ReadFileText(path));
  if (!testsupport::kWindows) {
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(path).permissions() & std::filesystem::perms::all);
  }
  EXPECT_EQ(std::vector<std::string>{"out.bin"}, Entries(dir.Path()));
  // Committed once: the object is done.
  EXPECT_FALSE(writer.Write("x", 1));
  EXPECT_FALSE(writer.Commit());
  EXPECT_FALSE(writer.Open(path));
  EXPECT_EQ("new content", ReadFileText(path));
}

TEST(CAtomicFileWriterTest, UncommittedWriterLeavesNothingBehind) {
  CTempDir dir;
  {
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("new.bin")));
    ASSERT_TRUE(writer.Write("partial", 7));
    // The temporary file; on Linux it has no name at all until the commit, where the file
    // system allows.
    EXPECT_LE(Entries(dir.Path()).size(), 1u);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());

  ASSERT_TRUE(WriteFileText(dir.File("kept.bin"), "kept"));
  {
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("kept.bin")));
    ASSERT_TRUE(writer.Write("lost", 4));
  }
  EXPECT_EQ("kept", ReadFileText(dir.File("kept.bin")));
  EXPECT_EQ(std::vector<std::string>{"kept.bin"}, Entries(dir.Path()));
}

TEST(CAtomicFileWriterTest, FailuresGiveTheReason) {
  CTempDir dir;
  CAtomicFileWriter missingFolder;
  errno = 0;
  EXPECT_FALSE(missingFolder.Open(dir.File("no/such/folder/out.bin")));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_FALSE(missingFolder.Write("x", 1));
  EXPECT_FALSE(missingFolder.Commit());

  CAtomicFileWriter unopened;
  EXPECT_FALSE(unopened.Write("x", 1));
  EXPECT_FALSE(unopened.Commit());
  CAtomicFileWriter empty;
  EXPECT_FALSE(empty.Open(""));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(CAtomicFileWriterTest, AFolderUnderTheNameIsLeftAsItIs) {
  CTempDir dir;
  const std::string path = dir.File("Config_vp.xml");
  std::filesystem::create_directory(path);
  ASSERT_TRUE(WriteFileText(dir.File("Config_vp.xml") + CTempDir::kSeparator + "inner", "kept"));
  CAtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Write("new", 3));
  errno = 0;
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(EISDIR, errno);
  errno = 0;
  EXPECT_FALSE(Base::platform::ReplaceFileAtomically(path, "new"));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ("kept", ReadFileText(dir.File("Config_vp.xml") + CTempDir::kSeparator + "inner"));
  EXPECT_EQ(std::vector<std::string>{"Config_vp.xml"}, Entries(dir.Path()));
}

}  // namespace

// "/" separates levels on both systems, so a path spelled with it alone names the same file as
// the system's own spelling, for a new file and for one that is replaced, absolute or relative.
TEST(ReplaceFileAtomicallyTest, PathWithForwardSlashesOnlyNamesTheSameFile) {
  CTempDir dir;
  std::string slashed = dir.File("Config_vp.xml");
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("sub")));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const bool bRelativeNew = Base::platform::ReplaceFileAtomically("sub/Config_vp.xml", "first");
  CAtomicFileWriter writer;
  const bool bRelativeOld =
      writer.Open("sub/Config_vp.xml") && writer.Write("second", 6) && writer.Commit();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(bRelativeNew);
  EXPECT_TRUE(bRelativeOld);
  EXPECT_EQ("second", ReadFileText(dir.File("sub/Config_vp.xml")));
  EXPECT_EQ(std::vector<std::string>{"Config_vp.xml"}, Entries(dir.File("sub")));

  ASSERT_TRUE(Base::platform::ReplaceFileAtomically(slashed, "first"));
  ASSERT_TRUE(Base::platform::ReplaceFileAtomically(slashed, "second"));
  EXPECT_EQ("second", ReadFileText(dir.File("Config_vp.xml")));
  EXPECT_EQ((std::vector<std::string>{"Config_vp.xml", "sub"}), Entries(dir.Path()));
}

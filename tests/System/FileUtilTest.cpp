#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/FileUtil.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(DeleteDirTest, RemovesTreeAndPlainFiles) {
  testsupport::CTempDir tmp;
  const std::string strRoot = tmp.File("tree");
  fs::create_directories(strRoot + "/a/b/c");
  testsupport::WriteFileText(strRoot + "/a/f1", "x");
  testsupport::WriteFileText(strRoot + "/a/b/c/f2", "y");
  testsupport::WriteFileText(strRoot + "/top", "z");
  EXPECT_TRUE(Base::FileUtil::DeleteDir(strRoot.c_str()));
  EXPECT_FALSE(fs::exists(strRoot));

  const std::string strFile = tmp.File("single");
  testsupport::WriteFileText(strFile, "x");
  EXPECT_TRUE(Base::FileUtil::DeleteDir(strFile.c_str()));
  EXPECT_FALSE(fs::exists(strFile));

  EXPECT_FALSE(Base::FileUtil::DeleteDir(tmp.File("missing").c_str()));
  EXPECT_FALSE(Base::FileUtil::DeleteDir(nullptr));
}

TEST(DeleteDirTest, RemovesSymbolicLinksNotTheirTargets) {
  testsupport::CTempDir tmp;
  const std::string strTarget = tmp.File("target");
  fs::create_directories(strTarget + "/inner");
  testsupport::WriteFileText(strTarget + "/keep.txt", "precious");
  const std::string strRoot = tmp.File("tree");
  fs::create_directories(strRoot);
  fs::create_directory_symlink(strTarget, strRoot + "/dirlink");
  fs::create_symlink(strTarget + "/keep.txt", strRoot + "/filelink");

  EXPECT_TRUE(Base::FileUtil::DeleteDir(strRoot.c_str()));
  EXPECT_FALSE(fs::exists(strRoot));
  EXPECT_EQ("precious", testsupport::ReadFileText(strTarget + "/keep.txt"));
  EXPECT_TRUE(fs::is_directory(strTarget + "/inner"));

  // A link given as the path itself is removed as a link too.
  const std::string strLink = tmp.File("toplink");
  fs::create_directory_symlink(strTarget, strLink);
  EXPECT_TRUE(Base::FileUtil::DeleteDir(strLink.c_str()));
  EXPECT_FALSE(fs::is_symlink(strLink));
  EXPECT_TRUE(fs::exists(strTarget + "/keep.txt"));
}

TEST(MakeFullPathDirTest, CreatesLevelsBeforeEachSeparator) {
  testsupport::CTempDir tmp;
  const std::string strBase = tmp.Path();
  Base::FileUtil::MakeFullPathDir((strBase + "/x/y/z").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/x/y"));
  EXPECT_FALSE(fs::exists(strBase + "/x/y/z"));

  Base::FileUtil::MakeFullPathDir((strBase + "/x/y/z/").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/x/y/z"));

  // "\" ends a level as "/" does; the levels stay inside the temporary directory.
  Base::FileUtil::MakeFullPathDir((strBase + "/w\\p\\q\\").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/w"));
  EXPECT_TRUE(fs::is_directory(strBase + "/w\\p"));

  Base::FileUtil::MakeFullPathDir((strBase + "/caf\xc3\xa9/").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/caf\xc3\xa9"));
  Base::FileUtil::MakeFullPathDir(nullptr);
}

TEST(CurExeDirUtf8Test, FirstNonEmptyTextWinsAcrossThreads) {
  EXPECT_EQ("", Base::FileUtil::GetCurExeDirUtf8());
  Base::FileUtil::InitCurExeDirUtf8("");
  EXPECT_EQ("", Base::FileUtil::GetCurExeDirUtf8());
  Base::FileUtil::InitCurExeDirUtf8("C:/a/");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      Base::FileUtil::InitCurExeDirUtf8("D:/b/");
      EXPECT_EQ("C:/a/", Base::FileUtil::GetCurExeDirUtf8());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ("C:/a/", Base::FileUtil::GetCurExeDirUtf8());
}

TEST(GetCurExeDirTest, SameFromEveryThread) {
  const std::string strFirst = Base::FileUtil::GetCurExeDir();
  ASSERT_FALSE(strFirst.empty());
  EXPECT_EQ('/', strFirst.back());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(strFirst, Base::FileUtil::GetCurExeDir()); });
  }
  for (auto& t : threads) t.join();
}

/*
 * Exercises directory removal, directory creation and the executable-directory getters on real
 * files below a temporary directory. Trees are built with std::filesystem, handed to the function,
 * and then inspected again with std::filesystem, so the result is judged independently of the code
 * under test. Two tests depend on state of the whole process, the working directory and the
 * directory text that is set once, and therefore need a process of their own. The getters are also
 * called from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/FileUtil.h"
#include "tests/support/Platform.h"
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

  // A path that does not exist counts as failure, not as already deleted, and null gives the same
  // answer.
  EXPECT_FALSE(Base::FileUtil::DeleteDir(tmp.File("missing").c_str()));
  EXPECT_FALSE(Base::FileUtil::DeleteDir(nullptr));
}

TEST(DeleteDirTest, RemovesSymbolicLinksNotTheirTargets) {
  // The C++ runtime of the Windows build makes no symbolic links, and Wine's
  // CreateSymbolicLinkA reports success without making one.
  if (testsupport::kWindows) GTEST_SKIP() << "no symbolic links to make here";
  testsupport::CTempDir tmp;
  const std::string strTarget = tmp.File("target");
  fs::create_directories(strTarget + "/inner");
  testsupport::WriteFileText(strTarget + "/keep.txt", "precious");
  const std::string strRoot = tmp.File("tree");
  fs::create_directories(strRoot);
  // Both links lead to content outside the tree. A recursive delete that followed them would empty
  // strTarget, which the checks on keep.txt and inner would reveal.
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
  // is_symlink looks at the link itself; exists would follow it and could not tell a removed link
  // from a dangling one.
  EXPECT_FALSE(fs::is_symlink(strLink));
  EXPECT_TRUE(fs::exists(strTarget + "/keep.txt"));
}

TEST(MakeFullPathDirTest, CreatesLevelsBeforeEachSeparator) {
  testsupport::CTempDir tmp;
  const std::string strBase = tmp.Path();
  // The text after the last separator is taken as a file name, so "/x/y/z" makes x and x/y but not
  // z. With a closing separator, as in the next call, z is made too.
  Base::FileUtil::MakeFullPathDir((strBase + "/x/y/z").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/x/y"));
  EXPECT_FALSE(fs::exists(strBase + "/x/y/z"));

  Base::FileUtil::MakeFullPathDir((strBase + "/x/y/z/").c_str());
  EXPECT_TRUE(fs::is_directory(strBase + "/x/y/z"));

  // The path is UTF-8 text: the folder's name is "café" whatever the system's code page.
  Base::FileUtil::MakeFullPathDir((strBase + "/caf\xc3\xa9/").c_str());
  EXPECT_TRUE(fs::is_directory(fs::u8path(strBase + "/caf\xc3\xa9")));
  // There is no result to check: the call only has to return.
  Base::FileUtil::MakeFullPathDir(nullptr);
}

TEST(MakeFullPathDirTest, BackslashesBuildTheSameTreeAsSlashes) {
  testsupport::CTempDir tmp;
  fs::current_path(tmp.Path());  // relative paths land here (each case runs in its own process)
  struct Case {
    const char* pszPath;
    std::vector<const char*> created;
  };
  // Both separators may be mixed in one path, and "s" in the second case stays uncreated because
  // no separator follows it. The doubled backslash in the third case adds no empty level: only m
  // and m/n appear.
  const Case kCases[] = {
      {"x\\y\\z\\", {"x", "x/y", "x/y/z"}},
      {"p\\q/r\\s", {"p", "p/q", "p/q/r"}},
      {"m\\\\n\\", {"m", "m/n"}},
      // A drive this system does not have: no folder named after it appears here.
      {"D:\\data\\rec\\", {}},
      {"d:/data/", {}},
      {"e:data\\", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszPath);
    Base::FileUtil::MakeFullPathDir(c.pszPath);
    std::vector<std::string> tree;
    // Walks everything below the directory, so a folder made by mistake, such as one named "D:",
    // breaks the comparison as surely as a missing one.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.Path())) {
      std::string name = fs::relative(entry.path(), tmp.Path()).string();
      std::replace(name.begin(), name.end(), '\\', '/');  // as Windows lists the levels
      tree.push_back(name);
    }
    // Directory iteration has no defined order; sorted, a parent such as "x" precedes "x/y", as
    // the expected lists are written.
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(std::vector<std::string>(c.created.begin(), c.created.end()), tree);
    for (const auto& entry : fs::directory_iterator(tmp.Path())) fs::remove_all(entry.path());
  }
  Base::FileUtil::MakeFullPathDir((tmp.Path() + "\\abs\\").c_str());
  EXPECT_TRUE(fs::is_directory(tmp.Path() + "/abs"));
  // Steps out of the temporary directory before tmp goes out of scope, as a directory in use as
  // the working directory cannot be removed on Windows.
  fs::current_path("/");
}

TEST(CurExeDirUtf8Test, FirstNonEmptyTextWinsAcrossThreads) {
  // Holds only while nothing in this process has set the text yet.
  EXPECT_EQ("", Base::FileUtil::GetCurExeDirUtf8());
  // An empty text does not use up the one chance to set the value: the later "C:/a/" is still
  // accepted.
  Base::FileUtil::InitCurExeDirUtf8("");
  EXPECT_EQ("", Base::FileUtil::GetCurExeDirUtf8());
  Base::FileUtil::InitCurExeDirUtf8("C:/a/");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      // Four threads offer another text at the same time, and each must still read the first one.
      Base::FileUtil::InitCurExeDirUtf8("D:/b/");
      EXPECT_EQ("C:/a/", Base::FileUtil::GetCurExeDirUtf8());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ("C:/a/", Base::FileUtil::GetCurExeDirUtf8());
}

TEST(GetCurExeDirTest, SameFromEveryThread) {
  const std::string strFirst = Base::FileUtil::GetCurExeDir();
  // ASSERT is needed because back() on an empty string is undefined.
  ASSERT_FALSE(strFirst.empty());
  EXPECT_EQ(testsupport::CTempDir::kSeparator, strFirst.back());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(strFirst, Base::FileUtil::GetCurExeDir()); });
  }
  for (auto& t : threads) t.join();
}

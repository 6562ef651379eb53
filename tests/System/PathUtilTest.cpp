/*
 * Checks the path-cutting function on fixed texts, then the module lookup that locates a loaded
 * file and can cut levels from its directory. The expected directories are derived from the test
 * program's own path, so they hold wherever the tests are built.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/FileUtil.h"
#include "tests/support/ModuleName.h"
#include "tests/support/Peer.h"

TEST(GetclippingPathTest, CutsTrailingComponentsAtEitherSeparator) {
  struct Case {
    const char* pszPath;
    int iLevels;
    const char* pszOut;
  };
  // Cutting stops when no separator is left: five levels off "C:\\A\\B\\C" leave "C:". The leading
  // slash counts as one, so three levels off "/opt/vp/cfg" leave an empty text. Zero and negative
  // levels change nothing.
  const Case kCases[] = {
      {"C:\\A\\B\\C", 2, "C:\\A"},
      {"C:\\A\\B\\C", 5, "C:"},
      {"C:\\A\\B\\C", 0, "C:\\A\\B\\C"},
      {"C:\\A\\B\\C", -3, "C:\\A\\B\\C"},
      {"/opt/vp/cfg", 1, "/opt/vp"},
      {"/opt/vp/cfg", 3, ""},
      {"/opt/vp/cfg", 9, ""},
      {"a/b\\c", 1, "a/b"},
      {"a/b\\c", 2, "a"},
      {"dir/", 1, "dir"},
      {"noseparator", 1, "noseparator"},
      {"", 2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pszPath) + " " + std::to_string(c.iLevels));
    EXPECT_EQ(c.pszOut, Base::GetclippingPath(c.pszPath, c.iLevels));
  }
}

TEST(GetLibraryPathTest, EmptyNameGivesExecutableDirectoryWithoutSeparator) {
  const std::string strSelf = testsupport::SelfPath();
  const std::string strDir = strSelf.substr(0, strSelf.find_last_of("/\\"));
  EXPECT_EQ(strDir, Base::GetLibraryPath("", 0));
  EXPECT_EQ(strDir.substr(0, strDir.find_last_of("/\\")), Base::GetLibraryPath("", 1));
  // GetCurExeDir keeps the closing separator that GetLibraryPath drops, so callers cannot swap one
  // for the other.
  EXPECT_EQ(strSelf.substr(0, strSelf.find_last_of("/\\") + 1), Base::FileUtil::GetCurExeDir());
}

TEST(GetLibraryPathTest, FindsLoadedModulesByFileName) {
  const std::string strSelf = testsupport::SelfPath();
  const std::string strExeName = strSelf.substr(strSelf.find_last_of("/\\") + 1);
  EXPECT_EQ(strSelf.substr(0, strSelf.find_last_of("/\\")), Base::GetLibraryPath(strExeName, 0));
  // The tests link the shared library, loaded under its versioned name.
  const std::string strLibDir = Base::GetLibraryPath(testsupport::BaseLibraryNames()[0], 0);
  // Must be checked first, since an empty text means "not found" and the loop would accept equal
  // empty results.
  EXPECT_FALSE(strLibDir.empty());
  for (const std::string& name : testsupport::BaseLibraryNames())
    EXPECT_EQ(strLibDir, Base::GetLibraryPath(name, 0));
  EXPECT_EQ("", Base::GetLibraryPath(testsupport::LibraryFileName("NotLoadedAnywhere"), 0));
}

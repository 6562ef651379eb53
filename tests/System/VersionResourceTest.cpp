// What GetVersionInfo takes from a Windows version resource: the file version of the fixed
// block, then the product name and the file description of the first language the translation
// table lists, each looked up on its own; a value that cannot be found is left empty, and the
// result is the code the system gave for the latest one. Where that code comes from the system,
// the test asks the system the same question in this process, so Windows and Wine may differ.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Base/VersionUtil.h"
#include "tests/support/ModuleName.h"
#include "tests/support/TempDir.h"

int VersionNotePartialAnchor();
int VersionNoteStringDiffersAnchor();
int VersionNoteNoVersionStringAnchor();
int VersionNoteNoProductAnchor();
int VersionNoteNoTranslationAnchor();
int VersionNoteTwoLanguagesAnchor();

namespace {

// The file of a loaded module; empty when it is not loaded.
std::string LoadedFile(const std::string& name) {
  const HMODULE hModule = ::GetModuleHandleA(name.c_str());
  char szPath[MAX_PATH] = {};
  if (hModule == nullptr || ::GetModuleFileNameA(hModule, szPath, MAX_PATH) == 0) return "";
  return szPath;
}

// The code the system leaves when pszKey cannot be found in the version resource of file: what
// GetVersionInfo reports when that is the latest query to fail. 0 when the resource cannot be
// read or the key is there after all.
unsigned long CodeOfMissing(const std::string& file, const char* pszKey) {
  DWORD dwIgnored = 0;
  const DWORD dwSize = ::GetFileVersionInfoSizeA(file.c_str(), &dwIgnored);
  std::vector<char> block(dwSize);
  if (dwSize == 0 || !::GetFileVersionInfoA(file.c_str(), 0, dwSize, block.data())) return 0;
  void* pData = nullptr;
  UINT iLength = 0;
  if (::VerQueryValueA(block.data(), pszKey, &pData, &iLength)) return 0;
  return ::GetLastError();
}

// Runs an action at the end of its scope: how the test puts back what it changed.
class CAtScopeEnd {
 public:
  explicit CAtScopeEnd(std::function<void()> action) : m_action(std::move(action)) {}
  ~CAtScopeEnd() { m_action(); }
  CAtScopeEnd(const CAtScopeEnd&) = delete;
  CAtScopeEnd& operator=(const CAtScopeEnd&) = delete;

 private:
  std::function<void()> m_action;
};

}  // namespace

TEST(VersionResourceTest, EachValueIsQueriedOnItsOwn) {
  struct SCase {
    const char* pszFixture;
    int (*pAnchor)();
    int iAnchor;
    const char* pszOut;
    // The latest query that fails (null when none does), as VerQueryValueA is asked it.
    const char* pszLatestMissing;
  };
  const SCase kCases[] = {
      // The version is the fixed block's, whatever the "FileVersion" string says or whether
      // there is one.
      {"VersionNoteStringDiffers", &VersionNoteStringDiffersAnchor, 3, "1.2.3.4_Prod_Desc",
       nullptr},
      {"VersionNoteNoVersionString", &VersionNoteNoVersionStringAnchor, 4, "1.2.3.4_Prod_Desc",
       nullptr},
      // A missing value leaves its place empty; the values after it are still read.
      {"VersionNoteNoProduct", &VersionNoteNoProductAnchor, 5, "1.2.3.4__Desc",
       "\\StringFileInfo\\040904b0\\ProductName"},
      {"VersionNotePartial", &VersionNotePartialAnchor, 2, "1.2.3.4_Prod_",
       "\\StringFileInfo\\040904b0\\FileDescription"},
      // Without a translation table the names are looked up without a language, which finds
      // none of them, though the strings are there.
      {"VersionNoteNoTranslation", &VersionNoteNoTranslationAnchor, 6, "1.2.3.4__",
       "FileDescription"},
      // The first language the table lists is the one read.
      {"VersionNoteTwoLanguages", &VersionNoteTwoLanguagesAnchor, 7, "1.2.3.4_Produkt_Beschreibung",
       nullptr},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszFixture);
    ASSERT_EQ(c.iAnchor, c.pAnchor());
    const std::string name = testsupport::LibraryFileName(c.pszFixture);
    const std::string file = LoadedFile(name);
    ASSERT_FALSE(file.empty());
    unsigned long iExpected = 0;
    if (c.pszLatestMissing != nullptr) {
      iExpected = CodeOfMissing(file, c.pszLatestMissing);
      ASSERT_NE(0u, iExpected) << "the system reports no code for " << c.pszLatestMissing;
    }
    char szOut[100] = {};
    EXPECT_EQ(iExpected, Base::GetVersionInfo(name, szOut));
    EXPECT_STREQ(c.pszOut, szOut);
    // With a resource to report, a missing buffer is refused.
    EXPECT_EQ(static_cast<unsigned long>(-1), Base::GetVersionInfo(name, nullptr));
  }
}

TEST(VersionResourceTest, ModuleNotLoadedIsLookedForAtTheRootOfTheCurrentDrive) {
  // The file of a module that is not loaded is "\" and its name: a rooted path on the drive of
  // the current directory, read like any other file.
  ASSERT_EQ(3, VersionNoteStringDiffersAnchor());
  const std::string fixture = LoadedFile(testsupport::LibraryFileName("VersionNoteStringDiffers"));
  ASSERT_FALSE(fixture.empty());
  testsupport::CTempDir dir;
  char szSaved[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetCurrentDirectoryA(MAX_PATH, szSaved));
  ASSERT_TRUE(::SetCurrentDirectoryA(dir.Path().c_str()));
  const CAtScopeEnd restore([&] { ::SetCurrentDirectoryA(szSaved); });
  const std::string name = "VersionNoteAtRoot" + std::to_string(::GetCurrentProcessId()) + ".dll";
  const std::string root = dir.Path().substr(0, 3);
  const std::string copy = root + name;
  if (!::CopyFileA(fixture.c_str(), copy.c_str(), TRUE)) {
    GTEST_SKIP() << "the root of " << root << " takes no file";
  }
  const CAtScopeEnd remove([&] { ::DeleteFileA(copy.c_str()); });
  ASSERT_EQ(nullptr, ::GetModuleHandleA(name.c_str()));
  char szOut[100] = {};
  EXPECT_EQ(0u, Base::GetVersionInfo(name, szOut));
  EXPECT_STREQ("1.2.3.4_Prod_Desc", szOut);
  EXPECT_EQ(nullptr, ::GetModuleHandleA(name.c_str()));
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Base/VersionUtil.h"
#include "tests/support/ModuleName.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"

int VersionNoteLongAnchor();
int VersionNotePartialAnchor();

namespace {

// A buffer that shows whether it was written to.
struct SOut {
  char sz[128];
  // 127 marker characters and a terminator, so the buffer can be compared and printed as a string
  // even when nothing was written.
  SOut() { std::memset(sz, 'u', sizeof(sz) - 1), sz[sizeof(sz) - 1] = '\0'; }
  bool Untouched() const { return std::string(sizeof(sz) - 1, 'u') == sz; }
};

}  // namespace

TEST(GetVersionInfoTest, LibraryReportsItsOwnVersionNote) {
  for (const std::string& name : testsupport::BaseLibraryNames()) {
    SCOPED_TRACE(name);
    SOut out;
    EXPECT_EQ(0u, Base::GetVersionInfo(name, out.sz));
    EXPECT_STREQ("4.0.0.0_Base_General services for media and playback modules", out.sz);
  }
}

TEST(GetVersionInfoTest, ModuleWithoutVersionNoteOrNotLoadedLeavesOutUntouched) {
  const std::string exe = std::filesystem::path(testsupport::SelfPath()).filename().string();
  for (const std::string& name :
       {exe, testsupport::LibraryFileName("NotLoadedAnywhere"), std::string("")}) {
    SCOPED_TRACE(name);
    SOut out;
    EXPECT_EQ(0u, Base::GetVersionInfo(name, out.sz));
    EXPECT_TRUE(out.Untouched()) << out.sz;
    // Nothing to write, so no buffer is needed either.
    EXPECT_EQ(0u, Base::GetVersionInfo(name, nullptr));
  }
}

TEST(GetVersionInfoTest, OverlongTextsAreCutToTheirRecords) {
  ASSERT_EQ(1, VersionNoteLongAnchor());
  SOut out;
  EXPECT_EQ(0u, Base::GetVersionInfo(testsupport::LibraryFileName("VersionNoteLong"), out.sz));
  // Version cut to 19 characters, product name and description to 49, the whole to 99.
  const std::string expected = std::string("12345.12345.12345.1") + "_" +
                               "ProductNameThatIsFarLongerThanFiftyCharactersAllT" + "_" +
                               "DescriptionThatIsFarLongerThanFiftyCharactersAllTogether";
  // The whole is cut last: 19 + 1 + 49 + 1 makes 70 characters, which leaves 29 of the
  // description's 49.
  EXPECT_EQ(expected.substr(0, 99), out.sz);
}

TEST(GetVersionInfoTest, MissingTextGivesResourceErrorAndKeepsTheRest) {
  ASSERT_EQ(2, VersionNotePartialAnchor());
  SOut out;
  const unsigned long iResult =
      Base::GetVersionInfo(testsupport::LibraryFileName("VersionNotePartial"), out.sz);
  // On Windows the code is the system's (VersionResourceTest compares it with the system's own).
  if (!testsupport::kWindows) {
    EXPECT_EQ(1813u, iResult);
  }
  EXPECT_NE(0u, iResult);
  EXPECT_STREQ("1.2.3.4_Prod_", out.sz);
  EXPECT_EQ(static_cast<unsigned long>(-1),
            Base::GetVersionInfo(testsupport::LibraryFileName("VersionNotePartial"), nullptr));
}

TEST(BaseLibVersionTest, GivesTheStaticVersionText) {
  EXPECT_STREQ("4.0.0.0", Base::BaseLibVersion());
  // Compares addresses, not text: both calls must return the same storage.
  EXPECT_EQ(Base::BaseLibVersion(), Base::BaseLibVersion());
}

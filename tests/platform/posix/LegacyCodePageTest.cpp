// The built-in tables of Windows' code pages: every one reads, and the reader refuses text that
// is not a table rather than converting with half of one.
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/posix/LegacyCodePage.h"

namespace bp = Base::platform;

TEST(LegacyCodePageTest, EveryBuiltInTableReadsAndServesItsNumber) {
  ASSERT_GE(bp::LegacyCodePages().size(), 14u);
  for (unsigned codePage : bp::LegacyCodePages()) {
    SCOPED_TRACE(codePage);
    const bp::CLegacyCodePage* pTable = bp::FindLegacyCodePage(codePage);
    ASSERT_NE(nullptr, pTable);
    EXPECT_EQ(codePage, pTable->CodePage());
    EXPECT_FALSE(bp::CodePageCharsetName(codePage).empty());
  }
  EXPECT_EQ(nullptr, bp::FindLegacyCodePage(54936)) << "GB18030 is ICU's";
}

TEST(LegacyCodePageTest, TextThatIsNoTableIsRefused) {
  const std::string kSingle = "single 0000+256\n";
  const std::string kEnd = "encode\nend\n";
  EXPECT_NE(nullptr,
            bp::CLegacyCodePage::Parse(("page 9\ndefault 3F 003F\n" + kSingle + kEnd).c_str()));
  const char* const kBad[] = {
      "",
      "page 9\ndefault 3F 003F\nsingle 0000+255\nencode\nend\n",  // 255 bytes
      "page 9\ndefault 3F 003F\nsingle 0000+257\nencode\nend\n",  // 257
      "page 9\ndefault 3F 003F\nsingle 0000+256\nend\n",          // no encode table
      "page 9\ndefault 3F 003F\nsingle 0000+256\nencode 41=\nend\n",
      "page 9\ndefault 3F 003F\nsingle 0000+256\nencode FFFF+2=41\nend\n",
      "page 9\ndefault 3F 003F\nsingle 0000+256\nlead 81 0000*255\nencode\nend\n",
      "page 9\ndefault 3F 003F\nsingle 0000+256\nencode\nunknown\n",
      "page x\ndefault 3F 003F\nsingle 0000+256\nencode\nend\n",
  };
  for (const char* psz : kBad) {
    SCOPED_TRACE(psz);
    EXPECT_EQ(nullptr, bp::CLegacyCodePage::Parse(psz));
  }
}

// `basetool config set` on settings files in encodings other than UTF-8: the name and value go
// into the file in its own encoding, so the file still loads and the next command works.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

using toolstest::CRun;
using toolstest::RunBasetool;

TEST(BasetoolConfigEncodingTest, SetKeepsLegacyFilesLoadable) {
  if (testsupport::kWindows) {
    GTEST_SKIP() << "a name beyond ASCII reaches a Windows program in its ANSI code page";
  }
  struct Case {
    const char* pszEncoding;
    std::string strAttributes;  // of <WriteWholeStreamOrLog>, in the file's encoding
    std::string strName;        // UTF-8, as given on the command line
    std::string strValue;
    std::string strAfter;
  };
  const Case kCases[] = {
      // The name as the file spells it in GBK: replaced, not added a second time.
      {"GBK", " \xC3\xFB=\"1\" max_filesize=\"60\"", "\xE5\x90\x8D", "7",
       " \xC3\xFB=\"7\" max_filesize=\"60\""},
      // A value the file's encoding cannot hold: a character reference, not raw UTF-8.
      {"US-ASCII", " note=\"x\" max_filesize=\"60\"", "note", "\xC3\xA9",
       " note=\"&#xE9;\" max_filesize=\"60\""},
      {"ISO-8859-1", " note=\"x\" max_filesize=\"60\"", "note", "\xC3\xA9",
       " note=\"\xE9\" max_filesize=\"60\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszEncoding);
    testsupport::CTempDir dir;
    const std::string strHead = std::string("<?xml version=\"1.0\" encoding=\"") + c.pszEncoding +
                                "\"?>\r\n<config>\r\n<WriteWholeStreamOrLog";
    const std::string strTail = " />\r\n</config>\r\n";
    ASSERT_TRUE(
        testsupport::WriteFileText(dir.File("Config_vp.xml"), strHead + c.strAttributes + strTail));
    const CRun set =
        RunBasetool({"config", "set", dir.Path(), "WriteWholeStreamOrLog", c.strName, c.strValue});
    EXPECT_EQ(0, set.iExitCode) << set.err;
    EXPECT_EQ(strHead + c.strAfter + strTail, testsupport::ReadFileText(dir.File("Config_vp.xml")));
    // The file still loads: a further set finds it.
    const CRun again =
        RunBasetool({"config", "set", dir.Path(), "WriteWholeStreamOrLog", "max_filesize", "90"});
    EXPECT_EQ(0, again.iExitCode) << again.err;
  }
}

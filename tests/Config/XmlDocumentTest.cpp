#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/WholeFile.h"
#include "Config/XmlDocument.h"
#include "tests/support/TempDir.h"

using Base::platform::CXmlDocument;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

namespace {

const char kDoc[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<config>\r\n"
    "<!-- a comment with <tags> & \"quotes\" -->\r\n"
    "<a  x = \"1\"  y='2' />\r\n"
    "<b x=\"&amp;&#65;\"><inner z=\"3\"/></b>\r\n"
    "<a x=\"second\"/>\r\n"
    "</config>\r\n";

}  // namespace

TEST(CXmlDocumentTest, FindGoesForwardAmongSiblingsAndStaysWhenNotFound) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(kDoc));
  EXPECT_FALSE(doc.FindElem("a")) << "only config is at the top level";
  ASSERT_TRUE(doc.FindElem("config"));
  ASSERT_TRUE(doc.IntoElem());
  EXPECT_EQ("", doc.GetAttrib("x")) << "no child current yet";
  ASSERT_TRUE(doc.FindElem("b"));
  EXPECT_EQ("&A", doc.GetAttrib("x"));
  EXPECT_FALSE(doc.FindElem("inner")) << "not a child of config";
  EXPECT_FALSE(doc.FindElem("b"));
  EXPECT_EQ("&A", doc.GetAttrib("x")) << "position stays after a failed find";
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ("second", doc.GetAttrib("x"));
  doc.ResetChildPos();
  ASSERT_TRUE(doc.FindElem("a"));
  EXPECT_EQ("1", doc.GetAttrib("x"));
  EXPECT_EQ("2", doc.GetAttrib("y"));
  EXPECT_TRUE(doc.HasAttrib("y"));
  EXPECT_FALSE(doc.HasAttrib("X")) << "names compare with case";
  EXPECT_EQ("", doc.GetAttrib("missing"));
}

TEST(CXmlDocumentTest, SetSplicesValuesAndKeepsEverythingElse) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(kDoc));
  ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem("a"));
  ASSERT_TRUE(doc.SetAttrib("x", 12345));
  ASSERT_TRUE(doc.SetAttrib("y", "it's <&>"));
  ASSERT_TRUE(doc.SetAttrib("new", "v\"q"));
  ASSERT_TRUE(doc.FindElem("b"));
  ASSERT_TRUE(doc.SetAttrib("x", "-1"));
  std::string strExpected = kDoc;
  auto replace = [&](const std::string& from, const std::string& to) {
    strExpected.replace(strExpected.find(from), from.size(), to);
  };
  replace("<a  x = \"1\"  y='2' />",
          "<a  x = \"12345\"  y='it&apos;s &lt;&amp;>' new=\"v&quot;q\" />");
  replace("<b x=\"&amp;&#65;\">", "<b x=\"-1\">");
  EXPECT_EQ(strExpected, doc.Bytes());

  // The spliced document parses to the values set, and later elements are still found.
  CXmlDocument again;
  ASSERT_TRUE(again.LoadFromBytes(doc.Bytes()));
  ASSERT_TRUE(again.FindElem("config") && again.IntoElem() && again.FindElem("a"));
  EXPECT_EQ("12345", again.GetAttrib("x"));
  EXPECT_EQ("it's <&>", again.GetAttrib("y"));
  EXPECT_EQ("v\"q", again.GetAttrib("new"));
  ASSERT_TRUE(again.FindElem("b") && again.IntoElem() && again.FindElem("inner"));
  EXPECT_EQ("3", again.GetAttrib("z"));
}

TEST(CXmlDocumentTest, MalformedInputLoadsEmptyAndIsNeverSaved) {
  CTempDir tmp;
  const char* const kBad[] = {
      "",
      "<config>",
      "<config><a x=1/></config>",
      "<a/><b/>",
      "text",
      "<a x=\"1\" x=\"2\"/>",
      "<config><a></b></config>",
  };
  for (const char* pszBad : kBad) {
    SCOPED_TRACE(pszBad);
    CXmlDocument doc;
    EXPECT_FALSE(doc.LoadFromBytes(pszBad));
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_FALSE(doc.FindElem("config"));
    EXPECT_FALSE(doc.SetAttrib("x", 1));
    EXPECT_FALSE(doc.Save(tmp.File("out.xml")));
    EXPECT_FALSE(std::filesystem::exists(tmp.File("out.xml")));
  }
  CXmlDocument missing;
  EXPECT_FALSE(missing.Load(tmp.File("none.xml")));
}

TEST(CXmlDocumentTest, SaveReplacesAtomicallyAndKeepsPermissions) {
  CTempDir tmp;
  const std::string strPath = tmp.File("doc.xml");
  ASSERT_TRUE(WriteFileText(strPath, kDoc));
  std::filesystem::permissions(strPath, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read);
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load(strPath));
  ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem("a"));
  ASSERT_TRUE(doc.SetAttrib("x", 7));
  ASSERT_TRUE(doc.Save(strPath));
  EXPECT_EQ(doc.Bytes(), ReadFileText(strPath));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read,
            std::filesystem::status(strPath).permissions() & std::filesystem::perms::all);
  size_t iEntries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) {
    (void)entry;
    ++iEntries;
  }
  EXPECT_EQ(1u, iEntries) << "no temporary file left";

  EXPECT_FALSE(doc.Save(tmp.File("no/such/dir/doc.xml")));
  EXPECT_FALSE(Base::platform::ReplaceFileAtomically("", "x", 0644));
}

TEST(ReplaceFileAtomicallyTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
  CTempDir tmp;
  std::filesystem::create_directories(tmp.File("real"));
  const std::string strTarget = tmp.File("real/Config_vp.xml");
  ASSERT_TRUE(WriteFileText(strTarget, "old"));
  const std::string strLink = tmp.File("Config_vp.xml");
  std::filesystem::create_symlink(strTarget, strLink);
  ASSERT_TRUE(Base::platform::ReplaceFileAtomically(strLink, "new", 0644));
  EXPECT_TRUE(std::filesystem::is_symlink(strLink));
  EXPECT_EQ("new", ReadFileText(strTarget));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(tmp.File("real")),
                             std::filesystem::directory_iterator()));
}

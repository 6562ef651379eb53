#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/WholeFile.h"
#include "Config/VpConfigDefaultFile.h"
#include "Config/XmlDocument.h"
#include "Config/XmlTree.h"
#include "platform/CodePage.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

using Base::platform::CXmlDocument;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

namespace {

// GB18030 (code page 54936) is missing from some systems' converters (Wine has none).
bool SystemHas(const char* pszEncoding) {
  return std::string(pszEncoding) != "GB18030" ||
         !Base::platform::CodePageCharsetName(54936).empty();
}

}  // namespace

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
  if (!testsupport::kWindows) {
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read,
              std::filesystem::status(strPath).permissions() & std::filesystem::perms::all);
  }
  size_t iEntries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) {
    (void)entry;
    ++iEntries;
  }
  EXPECT_EQ(1u, iEntries) << "no temporary file left";

  EXPECT_FALSE(doc.Save(tmp.File("no/such/dir/doc.xml")));
  EXPECT_FALSE(Base::platform::ReplaceFileAtomically("", "x"));
}

TEST(ReplaceFileAtomicallyTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
  // The C++ runtime of the Windows build makes no symbolic links, and Wine's
  // CreateSymbolicLinkA reports success without making one.
  if (testsupport::kWindows) GTEST_SKIP() << "no symbolic links to make here";
  CTempDir tmp;
  std::filesystem::create_directories(tmp.File("real"));
  const std::string strTarget = tmp.File("real/Config_vp.xml");
  ASSERT_TRUE(WriteFileText(strTarget, "old"));
  const std::string strLink = tmp.File("Config_vp.xml");
  std::filesystem::create_symlink(strTarget, strLink);
  ASSERT_TRUE(Base::platform::ReplaceFileAtomically(strLink, "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(strLink));
  EXPECT_EQ("new", ReadFileText(strTarget));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(tmp.File("real")),
                             std::filesystem::directory_iterator()));
}

TEST(CXmlDocumentTest, LegacyCodePagesReadAsUtf8AndSaveInTheirOwnBytes) {
  // Each file holds a comment, a value in its code page (with trail bytes that look like ASCII
  // where the code page has them: Big5 and Shift_JIS end a character with 0x5C) and a "<"
  // inside a comment; values read as UTF-8, and a value set goes back in the file's bytes.
  struct Case {
    const char* pszEncoding;
    std::string strText;  // the value as the file spells it
    std::string strUtf8;  // the same value in UTF-8
  };
  const Case kCases[] = {
      {"GBK", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"gb2312", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"GB18030", "\xD6\xD0\x94\x39\xFC\x36", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"Big5", "\xA4\xA4\xA4\xE5\xB3\x5C", "\xE4\xB8\xAD\xE6\x96\x87\xE8\xA8\xB1"},
      {"Shift_JIS", "\x92\x86\x95\xB6\x83\x5C", "\xE4\xB8\xAD\xE6\x96\x87\xE3\x82\xBD"},
      {"EUC-KR", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},
      {"windows-1250", "\xA3\xF3\x64\x9F", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
      {"windows-1251", "\xC6\xF3\xEA", "\xD0\x96\xD1\x83\xD0\xBA"},
      {"cp1252", "caf\xE9", "caf\xC3\xA9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszEncoding);
    if (!SystemHas(c.pszEncoding)) continue;
    const std::string strHead =
        std::string("<?xml version=\"1.0\" encoding=\"") + c.pszEncoding + "\" ?>\r\n<config>\r\n";
    const std::string strFile = strHead + "<!-- " + c.strText + " <x> -->\r\n<a  v = \"" +
                                c.strText + "\" n=\"1\" />\r\n<b w='" + c.strText +
                                "'/>\r\n</config>\r\n";
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(strFile));
    ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem("a"));
    EXPECT_EQ(c.strUtf8, doc.GetAttrib("v"));
    EXPECT_EQ("1", doc.GetAttrib("n"));
    ASSERT_TRUE(doc.SetAttrib("n", 27));
    ASSERT_TRUE(doc.FindElem("b"));
    EXPECT_EQ(c.strUtf8, doc.GetAttrib("w"));
    ASSERT_TRUE(doc.SetAttrib("w", c.strUtf8 + "!"));
    ASSERT_TRUE(doc.SetAttrib("added", c.strUtf8));
    EXPECT_EQ(strHead + "<!-- " + c.strText + " <x> -->\r\n<a  v = \"" + c.strText +
                  "\" n=\"27\" />\r\n<b w='" + c.strText + "!' added=\"" + c.strText +
                  "\"/>\r\n</config>\r\n",
              doc.Bytes());
    CXmlDocument again;
    ASSERT_TRUE(again.LoadFromBytes(doc.Bytes()));
    ASSERT_TRUE(again.FindElem("config") && again.IntoElem() && again.FindElem("b"));
    EXPECT_EQ(c.strUtf8, again.GetAttrib("added"));
  }
}

TEST(CXmlDocumentTest, UnknownDeclaredEncodingLoadsNothing) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromBytes(
      "<?xml version=\"1.0\" encoding=\"x-no-such-set\"?><config><a n=\"1\"/></config>"));
  EXPECT_TRUE(doc.IsEmpty());
  EXPECT_FALSE(doc.LoadFromBytes("<?xml version=\"1.0\" encoding=\"GBK\"?><config><a n=\"1\">"))
      << "not well-formed in a legacy code page either";
  EXPECT_TRUE(doc.IsEmpty());
}

TEST(CXmlDocumentTest, BrokenLegacyBytesBeforeATagLeaveTheTagReadable) {
  // A lead byte without its trail byte, right before markup: the markup still counts.
  for (const char* pszEncoding : {"GBK", "Big5", "Shift_JIS", "GB18030"}) {
    SCOPED_TRACE(pszEncoding);
    if (!SystemHas(pszEncoding)) continue;
    const std::string strFile = std::string("<?xml version=\"1.0\" encoding=\"") + pszEncoding +
                                "\"?>\r\n<config>\x81<a n=\"1\"/>\x81\r\n<b n=\"2\"/></config>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(strFile));
    ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem("b"));
    EXPECT_EQ("2", doc.GetAttrib("n"));
    ASSERT_TRUE(doc.SetAttrib("n", 5));
    EXPECT_NE(std::string::npos, doc.Bytes().find("\x81\r\n<b n=\"5\"/>"));
  }
}

TEST(CXmlDocumentTest, BrokenLeadByteThatTakesAQuoteLeavesTheFileEditable) {
  // "\x81" takes the quote after it as its trail byte, so k holds one broken character and the
  // tag ends at the "/>" after the next quote, for the parser and for every edit alike.
  struct Case {
    const char* pszElement;
    const char* pszName;
    const char* pszAfter;  // the file's body afterwards
  };
  const Case kCases[] = {
      {"e", "n", "<q k=\"\x81\"\"/><e n=\"5\"/>"},
      {"q", "k", "<q k=\"5\"/><e n=\"1\"/>"},
      {"q", "m", "<q k=\"\x81\"\" m=\"5\"/><e n=\"1\"/>"},
  };
  for (const char* pszEncoding : {"GBK", "Big5", "Shift_JIS"}) {
    if (!SystemHas(pszEncoding)) continue;
    const std::string strHead =
        std::string("<?xml version=\"1.0\" encoding=\"") + pszEncoding + "\"?><config>";
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << pszEncoding << " " << c.pszElement << "." << c.pszName);
      CXmlDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(strHead + "<q k=\"\x81\"\"/><e n=\"1\"/></config>"));
      ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem(c.pszElement));
      ASSERT_TRUE(doc.SetAttrib(c.pszName, 5));
      EXPECT_EQ(strHead + c.pszAfter + "</config>", doc.Bytes());
      CXmlDocument again;
      ASSERT_TRUE(again.LoadFromBytes(doc.Bytes()));
      ASSERT_TRUE(again.FindElem("config") && again.IntoElem() && again.FindElem(c.pszElement));
      EXPECT_EQ("5", again.GetAttrib(c.pszName));
    }
  }
}

namespace {

// The tree as text, to compare the two readers: every element with its place, links and
// attributes.
std::string Dump(const Base::platform::details::CXmlTree& tree) {
  std::string out;
  auto text = [&tree](const Base::platform::details::CXmlSpan& span) {
    return tree.strText.substr(span.iBegin, span.iLength);
  };
  for (const auto& element : tree.elements) {
    out += text(element.name) + "@" + std::to_string(element.iTagBegin) + "+" +
           std::to_string(element.iTagLength) + " p" + std::to_string(element.iParent) + " n" +
           std::to_string(element.iNextSibling) + " c" + std::to_string(element.iFirstChild);
    for (uint32_t i = 0; i < element.iAttributeCount; ++i) {
      const auto& attribute = tree.attributes[element.iFirstAttribute + i];
      out += " [" + text(attribute.name) + "=" + text(attribute.value) + "]";
    }
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(XmlReadersTest, CommonReaderAgreesWithExpatOrLeavesTheDocumentToIt) {
  using Base::platform::details::CXmlTree;
  using Base::platform::details::ReadCommonXml;
  using Base::platform::details::ReadWithExpat;
  struct Case {
    const char* pszName;
    std::string strBytes;
    bool bCommon;  // the common reader takes it
  };
  const std::string strDefault = Base::details::DefaultConfigFileText();
  const Case kCases[] = {
      {"the default settings file", strDefault, true},
      {"comments, entities, nesting", kDoc, true},
      {"no declaration", "<config><a x='1'/></config>", true},
      {"declaration forms", "<?xml version='1.0' encoding='utf-8' standalone='yes'?><c/>", true},
      {"line ends and blanks in values",
       "<c a=\"x\r\ny\rz\nw\tv\" b='&#13;&#x9;&#10;|&#x1F600;&#228;' "
       "c=\"&lt;&gt;&amp;&apos;&quot;\"/>",
       true},
      {"markup-like text", "<c>a > b ]] c ]> &amp; \xE4\xB8\xAD</c>", true},
      {"comments at the edges", "<!----><c><!-- - a-b --></c><!-- end -->\r\n", true},
      {"end tag with blanks", "<c><d></d  ><d/></c >", true},
      {"names with punctuation", "<a:b-c.d_e f.g-h:i='1'/>", true},
      // Left to expat, which accepts these.
      {"byte order mark", "\xEF\xBB\xBF<c x='1'/>", false},
      {"processing instruction", "<c><?pi data?><d/></c>", false},
      {"CDATA", "<c><![CDATA[<x>]]></c>", false},
      {"DTD", "<!DOCTYPE c [<!ENTITY e 'v'>]><c x='&e;'/>", false},
      {"name beyond ASCII", "<c \xC3\xA9t\xC3\xA9='1'/>", false},
      {"Latin-1 file", "<?xml version='1.0' encoding='ISO-8859-1'?><c x='\xE9'/>", false},
      // Left to expat, which refuses these.
      {"duplicate attribute", "<c x='1' x='2'/>", false},
      {"no blank between attributes", "<c x='1'y='2'/>", false},
      {"double hyphen in a comment", "<c><!-- a -- b --></c>", false},
      {"comment ending in three hyphens", "<c><!-- a ---></c>", false},
      {"broken UTF-8", "<c>\xE4\xB8</c>", false},
      {"U+FFFE", "<c>\xEF\xBF\xBE</c>", false},
      {"control character", std::string("<c>\x01</c>"), false},
      {"NUL", std::string("<c>\0</c>", 8), false},
      {"undefined entity", "<c x='&e;'/>", false},
      {"character reference to NUL", "<c x='&#0;'/>", false},
      {"CDATA end in text", "<c>]]></c>", false},
      {"text after the root", "<c/>x", false},
      {"second root", "<c/><d/>", false},
      {"no root", "<?xml version='1.0'?><!-- only a comment -->", false},
      {"unclosed", "<c><d/>", false},
      {"mismatched end tag", "<c></d>", false},
      {"lt in a value", "<c x='<'/>", false},
      {"unquoted value", "<c x=1/>", false},
      {"version 1.1", "<?xml version='1.1'?><c/>", false},
      {"declaration not first", " <?xml version='1.0'?><c/>", false},
      {"empty", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    CXmlTree common;
    CXmlTree expat;
    const bool bCommon = ReadCommonXml(c.strBytes, false, &common);
    const bool bExpat = ReadWithExpat(c.strBytes, nullptr, &expat);
    EXPECT_EQ(c.bCommon, bCommon);
    if (bCommon) {
      EXPECT_TRUE(bExpat) << "the common reader took a document expat refuses";
      EXPECT_TRUE(Base::platform::details::SameTrees(expat, common))
          << Dump(expat) << "--- common reader:\n"
          << Dump(common);
    }
  }
  // A legacy file's UTF-8 form keeps the declaration it had; the caller vouches for the bytes.
  const std::string strGbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><c x='\xE4\xB8\xAD'/>";
  CXmlTree common;
  CXmlTree expat;
  EXPECT_FALSE(ReadCommonXml(strGbk, false, &common));
  ASSERT_TRUE(ReadCommonXml(strGbk, true, &common));
  ASSERT_TRUE(ReadWithExpat(strGbk, "UTF-8", &expat));
  EXPECT_TRUE(Base::platform::details::SameTrees(expat, common)) << Dump(common);
}

namespace {

// Loads bytes, goes to the first element under the root and sets one attribute; the bytes as
// they would be saved, or "refused" when the set was refused.
std::string AfterSet(const std::string& strFile, const std::string& strName,
                     const std::string& strValue) {
  CXmlDocument doc;
  if (!doc.LoadFromBytes(strFile) || !doc.FindElem("config") || !doc.IntoElem() ||
      !doc.FindElem("e")) {
    return "not loaded";
  }
  const std::string strBefore = doc.Bytes();
  if (!doc.SetAttrib(strName.c_str(), strValue)) {
    return doc.Bytes() == strBefore ? "refused" : "refused, but changed";
  }
  return doc.Bytes();
}

// The value the attribute reads as in the bytes.
std::string ReadBack(const std::string& strFile, const std::string& strName) {
  CXmlDocument doc;
  if (!doc.LoadFromBytes(strFile) || !doc.FindElem("config") || !doc.IntoElem() ||
      !doc.FindElem("e")) {
    return "not loaded";
  }
  return doc.GetAttrib(strName.c_str());
}

}  // namespace

TEST(CXmlDocumentTest, NamesAndValuesGoIntoTheFileInItsOwnEncoding) {
  const std::string kName = "\xE5\x90\x8D";  // U+540D, in GBK C3 FB, in Shift_JIS 96 BC
  struct Case {
    const char* pszEncoding;
    std::string strBody;   // between "<e" and "/>", in the file's encoding
    std::string strName;   // UTF-8
    std::string strValue;  // UTF-8
    std::string strAfter;  // the body afterwards, or "refused"
  };
  const Case kCases[] = {
      // A name beyond ASCII is found as the file spells it, not appended a second time.
      {"GBK", " \xC3\xFB=\"1\"", kName, "7", " \xC3\xFB=\"7\""},
      {"Shift_JIS", " \x96\xBC=\"1\"", kName, "7", " \x96\xBC=\"7\""},
      {"ISO-8859-1", " caf\xE9=\"1\"", "caf\xC3\xA9", "2", " caf\xE9=\"2\""},
      // An added name is written in the file's encoding too.
      {"GBK", " n=\"1\"", kName, "7", " n=\"1\" \xC3\xFB=\"7\""},
      {"ISO-8859-1", " n=\"1\"", "caf\xC3\xA9", "2", " n=\"1\" caf\xE9=\"2\""},
      // Values: the file's own bytes where the encoding holds the character, else a reference.
      {"ISO-8859-1", " n=\"1\"", "n", "\xC3\xA9\xE2\x82\xAC", " n=\"\xE9&#x20AC;\""},
      {"US-ASCII", " n=\"1\"", "n", "\xC3\xA9", " n=\"&#xE9;\""},
      {"GBK", " n=\"1\"", "n", "\xE4\xB8\xAD\xF0\x9F\x98\x80", " n=\"\xD6\xD0&#x1F600;\""},
      {"Shift_JIS", " n=\"1\"", "n", "\xC4\x80", " n=\"&#x100;\""},  // no best fit "A"
      {"windows-1252", " n=\"1\"", "n", "\xC3\xA9\xC4\x80", " n=\"\xE9&#x100;\""},
      // A name the encoding cannot hold cannot be written at all.
      {"US-ASCII", " n=\"1\"", "caf\xC3\xA9", "2", "refused"},
      {"ISO-8859-1", " n=\"1\"", kName, "2", "refused"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pszEncoding << " " << c.strName << "=" << c.strValue);
    const std::string strHead =
        std::string("<?xml version=\"1.0\" encoding=\"") + c.pszEncoding + "\"?>\r\n<config>\r\n<e";
    const std::string strTail = "/>\r\n</config>\r\n";
    const std::string strAfter = AfterSet(strHead + c.strBody + strTail, c.strName, c.strValue);
    if (c.strAfter == "refused") {
      EXPECT_EQ("refused", strAfter);
      continue;
    }
    EXPECT_EQ(strHead + c.strAfter + strTail, strAfter);
    EXPECT_EQ(c.strValue, ReadBack(strAfter, c.strName)) << "the file loads and reads back";
  }
}

TEST(CXmlDocumentTest, Utf16FileIsEditedInItsOwnForm) {
  // "<config><e n="1" 名="2"/></config>" in UTF-16, in both byte orders, with and without a
  // byte order mark.
  auto utf16 = [](const std::u16string& text, bool bBigEndian, bool bMark) {
    std::string bytes;
    auto put = [&](char16_t u) {
      bytes += static_cast<char>(bBigEndian ? u >> 8 : u & 0xFF);
      bytes += static_cast<char>(bBigEndian ? u & 0xFF : u >> 8);
    };
    if (bMark) put(0xFEFF);
    for (char16_t u : text) put(u);
    return bytes;
  };
  const std::u16string kBefore =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<config>\r\n<e n=\"1\" \u540D=\"2\"/>\r\n"
      u"</config>\r\n";
  const std::u16string kAfter =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<config>\r\n<e n=\"0\" "
      u"\u540D=\"\u4E2D\U0001F600\"/>\r\n"
      u"</config>\r\n";
  for (const bool bBigEndian : {false, true}) {
    for (const bool bMark : {true, false}) {
      SCOPED_TRACE(testing::Message() << "big-endian " << bBigEndian << ", mark " << bMark);
      CXmlDocument doc;
      ASSERT_TRUE(doc.LoadFromBytes(utf16(kBefore, bBigEndian, bMark)));
      ASSERT_TRUE(doc.FindElem("config") && doc.IntoElem() && doc.FindElem("e"));
      EXPECT_EQ("1", doc.GetAttrib("n"));
      ASSERT_TRUE(doc.SetAttrib("n", 0));
      ASSERT_TRUE(doc.SetAttrib("\xE5\x90\x8D", "\xE4\xB8\xAD\xF0\x9F\x98\x80"));
      EXPECT_EQ(utf16(kAfter, bBigEndian, bMark), doc.Bytes());
      CTempDir tmp;
      const std::string strPath = tmp.File("Config_vp.xml");
      ASSERT_TRUE(doc.Save(strPath));
      EXPECT_EQ(utf16(kAfter, bBigEndian, bMark), ReadFileText(strPath));
    }
  }
}

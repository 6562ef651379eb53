// The legacy Windows code pages through the code-page seam, by number: on Windows the system's
// own functions answer, elsewhere the backend must answer the same, byte for byte. The cases
// are the places where a converter of another make differs from Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/StringUtil.h"
#include "platform/CodePage.h"

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>
#endif

namespace bp = Base::platform;

namespace {

std::vector<unsigned> Units(const std::wstring& text) {
  return std::vector<unsigned>(text.begin(), text.end());
}

// Wide text of UTF-16 units: where wchar_t is UTF-32 a surrogate pair is joined, as the
// library's callers hold such a character there.
std::wstring WideOf(const std::vector<unsigned>& units) {
  std::wstring text;
  for (size_t i = 0; i < units.size(); ++i) {
    const unsigned u = units[i];
    if (sizeof(wchar_t) == 4 && u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else {
      text += static_cast<wchar_t>(u);
    }
  }
  return text;
}

// The numbers to try as code pages: every one here; on Windows those the system lists, as
// asking it about each number costs about half a millisecond under Wine.
std::vector<unsigned> CandidateCodePages() {
  std::vector<unsigned> pages;
#if defined(_WIN32)
  static std::vector<unsigned>* s_pPages = nullptr;
  s_pPages = &pages;
  ::EnumSystemCodePagesW(
      [](LPWSTR pszPage) -> BOOL {
        s_pPages->push_back(static_cast<unsigned>(std::wcstoul(pszPage, nullptr, 10)));
        return TRUE;
      },
      CP_INSTALLED);
#else
  for (unsigned codePage = 1; codePage < 65536; ++codePage) pages.push_back(codePage);
#endif
  return pages;
}

}  // namespace

TEST(WindowsCodePageTest, BytesDecodeAsWindowsDecodesThem) {
  struct Case {
    unsigned codePage;
    std::string bytes;
    std::vector<unsigned> units;
  };
  const Case kCases[] = {
      // Controls stay themselves: DEL is no SUB, 0x1A and 0x1C are not rotated.
      {932, "\x1A\x1C\x7F", {0x1A, 0x1C, 0x7F}},
      {932, "\x5C\x7E", {0x5C, 0x7E}},
      // Bytes the page leaves free: U+0080 and private-use characters.
      {932, "\x80\xA0\xFD\xFE\xFF", {0x80, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}},
      {932, "\x82\xA0", {0x3042}},
      // An invalid pair is one default character; a lead byte at the end or before NUL too.
      {932, "\x81\x20z", {0x30FB, 'z'}},
      {932, std::string("\x81\0z", 3), {0x30FB, 0, 'z'}},
      {932, "a\x81", {'a', 0x30FB}},
      {936, "\xD6\xD0\x81\x20\x80\xFF", {0x4E2D, '?', 0x20AC, 0xF8F5}},
      {936, "\xD6", {'?'}},
      {949, "\xB0\xA1\x81\x20\xFF", {0xAC00, '?', 0xF8F7}},
      {950, "\xA4\xA4\x81\x20\xA4", {0x4E2D, '?', '?'}},
      {1252, "\x80\x81\x8D\xFF", {0x20AC, 0x81, 0x8D, 0xFF}},
      {1253, "\xAA\xD2\xFF", {0xF8F9, 0xF8FA, 0xF8FB}},
      {1255, "\xCA\xD9\xFF", {0x05BA, 0xF88D, 0xF896}},
      {1257, "\xA1\xA5", {0xF8FC, 0xF8FD}},
      {874, "\xA1\xDB\xFF", {0x0E01, 0xF8C1, 0xF8C8}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(c.bytes));
    std::wstring wide;
    ASSERT_TRUE(bp::MultiByteToWide(c.codePage, c.bytes.data(), c.bytes.size(), &wide));
    EXPECT_EQ(c.units, Units(wide));
    // The sizing call counts what the conversion writes.
    EXPECT_EQ(static_cast<int64_t>(c.units.size()),
              bp::MultiByteUtf16Length(c.codePage, c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(static_cast<int>(c.units.size()),
              Base::StringUtil::str_len(c.bytes, static_cast<int>(c.codePage)));
  }
}

TEST(WindowsCodePageTest, CharactersEncodeWithBestFitAndNothingIsDropped) {
  struct Case {
    unsigned codePage;
    std::vector<unsigned> units;
    std::string bytes;
  };
  const Case kCases[] = {
      // Best-fit bytes where the page lacks the character.
      {1252, {0x0100, 0x0107, 0x2032}, "Ac'"},
      {936, {0x00A2}, "\xA1\xE9"},
      {932, {0x00AD, 0x00A2}, "-\x81\x91"},
      // Default-ignorable characters are characters too: best fit or "?", never dropped.
      {1252, {'a', 0x00AD, 0x034F, 0x061C, 0x200B, 0xFEFF, 'b'}, "a\xAD????b"},
      {949, {0x115F, 0x3164, 0xFFA0, 0x00AD}, "\xA4\xD4\xA4\xD4\xA4\xD4\xA1\xA9"},
      {1256, {0x061C, 0x00AD}, "?\xAD"},
      // Private-use characters of free bytes go back to those bytes.
      {932, {0xF8F0, 0x0080}, "\xA0\x80"},
      // Every UTF-16 unit of a character beyond the BMP, and a lone surrogate, is "?".
      {936, {0xD83D, 0xDE00, 'x', 0xD800, 'y', 0xDC00}, "??x?y?"},
      {1252, {0xD83D, 0xDE00}, "??"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(c.units));
    const std::wstring wide = WideOf(c.units);
    std::string bytes;
    ASSERT_TRUE(bp::WideToMultiByte(c.codePage, wide.data(), wide.size(), &bytes));
    EXPECT_EQ(c.bytes, bytes);
    std::string viaUtf8;
    std::string utf8;
    ASSERT_TRUE(bp::WideToMultiByte(bp::kCodePageUtf8, wide.data(), wide.size(), &utf8));
    // Through UTF-8 alike, except that a lone surrogate is U+FFFD there, which is "?" too.
    ASSERT_TRUE(bp::MultiByteToMultiByte(bp::kCodePageUtf8, c.codePage, utf8.data(), utf8.size(),
                                         &viaUtf8));
    EXPECT_EQ(c.bytes, viaUtf8);
  }
}

TEST(WindowsCodePageTest, EveryAsciiPageKeepsAsciiAndDropsNothing) {
  // Every control stays itself (DEL aside: Windows' Mac Thai page reads it as U+0000).
  std::string ascii;
  for (int c = 0; c < 0x7F; ++c) ascii += static_cast<char>(c);
  // Characters few narrow pages hold, default-ignorable ones among them.
  const std::wstring foreign = {0x00AD, 0x034F, 0x200B, 0x2060, 0xFEFF, 0xE000};
  // Every page the seam accepts whose letters and digits are ASCII (not EBCDIC, not UTF-7).
  int iPages = 0;
  for (const unsigned codePage : CandidateCodePages()) {
    if (codePage == bp::kCodePageUtf8 || bp::CodePageCharsetName(codePage).empty()) continue;
    std::wstring wide;
    const std::string kProbe = "Az09";
    if (!bp::MultiByteToWide(codePage, kProbe.data(), kProbe.size(), &wide) || wide != L"Az09") {
      continue;
    }
    // UTF-7, HZ, the ISO-2022 forms and ISCII switch states with ASCII bytes by design.
    if (codePage == 65000 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
        (codePage >= 57002 && codePage <= 57011)) {
      continue;
    }
    SCOPED_TRACE(codePage);
    ++iPages;
    ASSERT_TRUE(bp::MultiByteToWide(codePage, ascii.data(), ascii.size(), &wide));
    EXPECT_EQ(std::wstring(ascii.begin(), ascii.end()), wide);
    std::string narrow;
    ASSERT_TRUE(bp::WideToMultiByte(codePage, wide.data(), wide.size(), &narrow));
    EXPECT_EQ(ascii, narrow);
    for (const wchar_t c : foreign) {
      ASSERT_TRUE(bp::WideToMultiByte(codePage, &c, 1, &narrow));
      EXPECT_FALSE(narrow.empty()) << static_cast<unsigned>(c);
    }
  }
  // The exact pages at least, and the ISO-8859 family beside them.
  EXPECT_GE(iPages, 25);
}

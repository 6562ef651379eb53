// UTF-8 and wide text, which do not depend on the ANSI set. Local text is tested under chosen
// environments in tests/Text (AnsiCodePageTest).
#include <gtest/gtest.h>

#include <string>

#include "Base/StringUtil.h"
#include "tests/support/Platform.h"

namespace {

constexpr bool kUtf16 = sizeof(wchar_t) == 2;

// Wide text of the given code points: UTF-32 units, or UTF-16 ones (a pair for a point above
// U+FFFF) where wchar_t has 16 bits. Values below U+10000 stay single units either way, so
// surrogates can be given one by one.
std::wstring W(std::initializer_list<unsigned> points) {
  std::wstring text;
  for (unsigned u : points) {
    if (kUtf16 && u > 0xFFFF && u <= 0x10FFFF) {
      text += static_cast<wchar_t>(0xD800 + ((u - 0x10000) >> 10));
      text += static_cast<wchar_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      text += static_cast<wchar_t>(u);
    }
  }
  return text;
}

constexpr unsigned kFffd = 0xFFFD;

// Runs of U+FFFD as one. How many replacements an invalid sequence becomes is the system
// converter's choice on Windows (where MultiByteToWideChar converts); the text around them is
// not.
std::wstring ReplacementsJoined(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == kFffd && !out.empty() && out.back() == kFffd) continue;
    out += c;
  }
  return out;
}

}  // namespace

TEST(UTF8ToWideTest, DecodesCjkAndBack) {
  std::wstring wide;
  ASSERT_TRUE(Base::UTF8ToWide("\xE4\xB8\xAD", 3, &wide));
  EXPECT_EQ(W({0x4E2D}), wide);
  std::string utf8;
  ASSERT_TRUE(Base::WideToUTF8(wide.data(), wide.size(), &utf8));
  EXPECT_EQ("\xE4\xB8\xAD", utf8);
}

TEST(UTF8ToWideTest, EachMaximalInvalidSubpartBecomesOneReplacement) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case kCases[] = {
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       W({'a', kFffd, kFffd, kFffd, 'b', kFffd, 'c', kFffd, kFffd, 'd'})},
      {"\xC0\xAF", W({kFffd, kFffd})},                        // overlong, C0 is never valid
      {"\xE0\x80\xAF", W({kFffd, kFffd, kFffd})},             // overlong three-byte form
      {"\xED\xA0\x80", W({kFffd, kFffd, kFffd})},             // encoded surrogate
      {"\xF4\x90\x80\x80", W({kFffd, kFffd, kFffd, kFffd})},  // beyond U+10FFFF
      {"\xF5\x80", W({kFffd, kFffd})},
      {"\xE4\xB8", W({kFffd})},  // truncated at the end
      {"\xE4\xB8"
       "a",
       W({kFffd, 'a'})},
      {"\xF0\x9F\x98", W({kFffd})},
      {"\xF0\x9F\x98\x80", W({0x1F600})},
      {"\xF4\x8F\xBF\xBF", W({0x10FFFF})},
      {"\xEF\xBF\xBD", W({kFffd})},
      {"\xC2\x80\xDF\xBF", W({0x80, 0x7FF})},
      {"\xFF\xFE", W({kFffd, kFffd})},
      {std::string("a\0b", 3), W({'a', 0, 'b'})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    std::wstring wide = L"keep";
    EXPECT_TRUE(Base::UTF8ToWide(c.utf8.data(), c.utf8.size(), &wide));
    if (testsupport::kWindows) {
      EXPECT_EQ(ReplacementsJoined(c.wide), ReplacementsJoined(wide));
      EXPECT_EQ(ReplacementsJoined(c.wide), ReplacementsJoined(Base::UTF8ToWide(c.utf8)));
    } else {
      EXPECT_EQ(c.wide, wide);
      EXPECT_EQ(c.wide, Base::UTF8ToWide(c.utf8));
    }
  }
}

TEST(WideToUTF8Test, SurrogatesAndOutOfRangeValuesAreReplaced) {
  struct Case {
    std::wstring wide;
    std::string utf8;
    bool bUtf32Only = false;  // a unit value that 16-bit wide text cannot hold
  };
  const Case kCases[] = {
      {W({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},  // a UTF-16 pair, also in 32-bit units
      {W({0x1F600}), "\xF0\x9F\x98\x80"},
      {W({0xD83D}), "\xEF\xBF\xBD"},
      {W({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {W({0xD83D, 'a'}),
       "\xEF\xBF\xBD"
       "a"},
      {W({0x110000}), "\xEF\xBF\xBD", true},
      {W({0xFFFFFFFFu}), "\xEF\xBF\xBD", true},
      {W({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {W({'a', 0, 'b'}), std::string("a\0b", 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    if (c.bUtf32Only && kUtf16) continue;
    EXPECT_EQ(c.utf8, Base::WideToUTF8(c.wide));
  }
}

TEST(UTF8ToWideTest, RoundTripKeepsValidTextAndCleansInvalidText) {
  const std::string text = "Camera \xE4\xB8\xAD\xE6\x96\x87 ok \xF0\x9F\x98\x80 end";
  EXPECT_EQ(text, Base::WideToUTF8(Base::UTF8ToWide(text)));
  const std::string broken =
      "x\xE4\xB8"
      "y\xFF"
      "z";
  EXPECT_EQ("x\xEF\xBF\xBDy\xEF\xBF\xBDz", Base::WideToUTF8(Base::UTF8ToWide(broken)));
}

TEST(CodePageConversionTest, NullPointersFailAndLeaveOutputUntouched) {
  std::string out = "keep";
  std::wstring wout = L"keep";
  EXPECT_FALSE(Base::UTF8ToLocal(nullptr, 3, &out));
  EXPECT_FALSE(Base::LocalToUTF8(nullptr, 0, &out));
  EXPECT_FALSE(Base::UTF8ToWide(nullptr, 3, &wout));
  EXPECT_FALSE(Base::WideToUTF8(nullptr, 3, &out));
  EXPECT_FALSE(Base::LocalToWide(nullptr, 3, &wout));
  EXPECT_FALSE(Base::WideToLocal(nullptr, 3, &out));
  EXPECT_EQ("keep", out);
  EXPECT_EQ(L"keep", wout);
  EXPECT_FALSE(Base::UTF8ToLocal("abc", 3, nullptr));
  EXPECT_FALSE(Base::LocalToUTF8("abc", 3, nullptr));
  EXPECT_FALSE(Base::UTF8ToWide("abc", 3, nullptr));
  EXPECT_FALSE(Base::WideToUTF8(L"abc", 3, nullptr));
  EXPECT_FALSE(Base::LocalToWide("abc", 3, nullptr));
  EXPECT_FALSE(Base::WideToLocal(L"abc", 3, nullptr));
}

TEST(CodePageConversionTest, EmptyInputEmptiesOutput) {
  std::string out = "keep";
  std::wstring wout = L"keep";
  EXPECT_TRUE(Base::LocalToUTF8("x", 0, &out));
  EXPECT_EQ("", out);
  out = "keep";
  EXPECT_TRUE(Base::UTF8ToLocal("x", 0, &out));
  EXPECT_EQ("", out);
  out = "keep";
  EXPECT_TRUE(Base::WideToUTF8(L"x", 0, &out));
  EXPECT_EQ("", out);
  out = "keep";
  EXPECT_TRUE(Base::WideToLocal(L"x", 0, &out));
  EXPECT_EQ("", out);
  EXPECT_TRUE(Base::UTF8ToWide("x", 0, &wout));
  EXPECT_EQ(L"", wout);
  wout = L"keep";
  EXPECT_TRUE(Base::LocalToWide("x", 0, &wout));
  EXPECT_EQ(L"", wout);
  EXPECT_EQ(L"", Base::UTF8ToWide(std::string()));
  EXPECT_EQ("", Base::WideToLocal(std::wstring()));
}

TEST(CodePageConversionTest, LengthBeyondThirtyTwoBitsFailsWithoutReading) {
  // A count that would wrap as a 32-bit length is refused before any byte is read.
  const unsigned long long kTooLong = 1ULL << 31;
  std::string out = "keep";
  std::wstring wout = L"keep";
  EXPECT_FALSE(Base::UTF8ToWide("abc", kTooLong, &wout));
  EXPECT_FALSE(Base::WideToUTF8(L"abc", kTooLong, &out));
  EXPECT_FALSE(Base::LocalToUTF8("abc", kTooLong, &out));
  EXPECT_FALSE(Base::UTF8ToLocal("abc", kTooLong, &out));
  EXPECT_FALSE(Base::LocalToWide("abc", kTooLong, &wout));
  EXPECT_FALSE(Base::WideToLocal(L"abc", kTooLong, &out));
  EXPECT_EQ("keep", out);
  EXPECT_EQ(L"keep", wout);
}

TEST(CodePageConversionTest, ExactlyTheGivenLengthIsConverted) {
  std::wstring wout;
  ASSERT_TRUE(Base::UTF8ToWide("a\0bcd", 3, &wout));
  EXPECT_EQ(W({'a', 0, 'b'}), wout);
  std::string out;
  ASSERT_TRUE(Base::WideToUTF8(L"\u4e2d\u6587", 1, &out));
  EXPECT_EQ("\xE4\xB8\xAD", out);
  // The output is replaced, not appended to.
  ASSERT_TRUE(Base::WideToUTF8(L"z", 1, &out));
  EXPECT_EQ("z", out);
}

TEST(StringToWStringTest, ReadsUtf8UpToFirstNul) {
  EXPECT_EQ(L"", Base::StringToWString(""));
  EXPECT_EQ(L"abc", Base::StringToWString("abc"));
  EXPECT_EQ(L"a", Base::StringToWString(std::string("a\0b", 3)));
  EXPECT_EQ(L"", Base::StringToWString(std::string("\0b", 2)));
  EXPECT_EQ(W({0x4E2D, '/', 0x1F600}), Base::StringToWString("\xE4\xB8\xAD/\xF0\x9F\x98\x80"));
  EXPECT_EQ(W({'a', kFffd}), Base::StringToWString("a\xFF"));
}

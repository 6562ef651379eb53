/*
 * Checks the string helpers for splitting, replacing, case mapping, illegal characters, formatting
 * and UTF-16 length, mostly by comparing tables of inputs with exact results. The helpers differ
 * in how they treat an embedded NUL: StringReplace stops at it, while the split, case,
 * illegal-character and length helpers go on to the end of the string. The case and formatting
 * tests rely on the process still being in the default C locale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/StringUtil.h"
#include "tests/support/Platform.h"

using Base::StringUtil::STR_TYPE;

TEST(vStringSplitTest, PiecesFollowSeparatorPositions) {
  struct Case {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
  };
  // A separator closes the piece before it, and a remainder is added only if it is not empty. So
  // "a,b," has no third piece, and "," gives one empty piece: the one closed at position 0. An
  // empty separator gives no pieces, even for "abc".
  const Case kCases[] = {
      {"a,b", ",", {"a", "b"}},
      {",a", ",", {"", "a"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b"}},
      {"", ",", {}},
      {"abc", "", {}},
      {"a--b", "--", {"a", "b"}},
      {"abc", ",", {"abc"}},
      {",", ",", {""}},
      {"a-b--c", "--", {"a-b", "c"}},
      {std::string("a\0b\0", 4), std::string("\0", 1), {"a", "b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("text=" + c.text + " separator=" + c.separator);
    EXPECT_EQ(c.pieces, Base::vStringSplit(c.text, c.separator));
  }
}

TEST(StringReplaceTest, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    const char* pszSource;
    std::string from;
    std::string to;
    std::string result;
  };
  // The search goes on after the text just inserted, so "aaa" with a to aa ends at six letters,
  // and the new "ab" inside "bab" stays. An empty pattern matches before each character and once
  // at the end, which gives "-a-b-" for "ab" and a single "-" for an empty source.
  const Case kCases[] = {
      {"a.b.c", ".", "/", "a/b/c"}, {"abcabc", "abc", "", ""}, {"aaa", "a", "aa", "aaaaaa"},
      {"abb", "ab", "ba", "bab"},   {"ab", "", "-", "-a-b-"},  {"", "", "-", "-"},
      {"ab", "", "", "ab"},         {"aaaa", "aa", "a", "aa"}, {"xyz", "q", "r", "xyz"},
      {"50%", "%", "%%", "50%%"},   {"", "a", "b", ""},        {"abc", "abcd", "x", "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pszSource) + " from=" + c.from + " to=" + c.to);
    EXPECT_EQ(c.result, Base::StringUtil::StringReplace(c.pszSource, c.from, c.to));
    EXPECT_EQ(c.result, Base::StringUtil::StringReplace(std::string(c.pszSource), c.from, c.to));
  }
}

TEST(StringReplaceTest, SourceEndsAtFirstNulOrGivenLength) {
  const std::string withNul("a.b\0.c", 6);
  EXPECT_EQ("a/b", Base::StringUtil::StringReplace(withNul, ".", "/"));
  EXPECT_EQ("a/b", Base::StringUtil::StringReplace(std::string("a.b.c"), 3, ".", "/"));
  // A length past the end is cut to the real size: 99 acts as 5 here.
  EXPECT_EQ("a/b/c", Base::StringUtil::StringReplace(std::string("a.b.c"), 99, ".", "/"));
  EXPECT_EQ("", Base::StringUtil::StringReplace(std::string("a.b.c"), 0, ".", "/"));
  EXPECT_EQ("", Base::StringUtil::StringReplace(static_cast<const char*>(nullptr), ".", "/"));
}

TEST(CaseMappingTest, OnlyAsciiLettersChangeInDefaultLocale) {
  EXPECT_EQ("ABC-Z9", Base::StringUtil::UpperCase("abc-Z9"));
  EXPECT_EQ("abc-z9", Base::StringUtil::LowerCase("ABC-Z9"));
  // Bytes 0x80 and above pass through unchanged, in any multi-byte text.
  EXPECT_EQ(
      "\xC4"
      "b",
      Base::StringUtil::LowerCase("\xC4"
                                  "B"));
  // C3 84 is a capital letter in UTF-8, yet it stays as it is because bytes are mapped one by one.
  // The literal is split since B is a hex digit and would otherwise join the \x84 escape.
  EXPECT_EQ(
      "\xC3\x84"
      "b",
      Base::StringUtil::LowerCase("\xC3\x84"
                                  "B"));
  EXPECT_EQ(
      "\xFF\x80"
      "A",
      Base::StringUtil::UpperCase("\xFF\x80"
                                  "a"));
  EXPECT_EQ(std::string("A\0B", 3), Base::StringUtil::UpperCase(std::string("a\0b", 3)));
  EXPECT_EQ("", Base::StringUtil::UpperCase(""));
}

TEST(ContainsIllegalCharactersTest, FindsEachOfTheNineCharacters) {
  // Looping over a std::string rather than the literal keeps the terminating NUL from being tried
  // as a tenth character.
  for (const char c : std::string("\\/:*?\"<>|")) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_TRUE(Base::StringUtil::ContainsIllegalCharacters(std::string("ab") + c + "cd"));
    EXPECT_TRUE(Base::StringUtil::ContainsIllegalCharacters(std::string(1, c)));
  }
  EXPECT_FALSE(Base::StringUtil::ContainsIllegalCharacters("file.txt"));
  EXPECT_FALSE(Base::StringUtil::ContainsIllegalCharacters(""));
  // With the dot in "file.txt", this covers the rest of the ASCII punctuation, so a character
  // added to the illegal set by mistake shows up here.
  EXPECT_FALSE(Base::StringUtil::ContainsIllegalCharacters("a b_c-d(1)[2]{3}'!#$%&+,;=@^`~"));
  EXPECT_TRUE(Base::StringUtil::ContainsIllegalCharacters(std::string("a\0:", 3)));
  EXPECT_TRUE(Base::StringUtil::ContainsIllegalCharacters("a:b"));
  EXPECT_TRUE(Base::StringUtil::ContainsIllegalCharacters("x|y"));
}

TEST(StrFmtTest, GivesExactlyTheFormattedText) {
  const std::string path = Base::StringUtil::str_fmt("%s\\log", "C:\\App");
  EXPECT_EQ(10u, path.size());
  EXPECT_EQ("C:\\App\\log", path);
  // Callers append to the result: no terminator or padding hides inside it.
  EXPECT_EQ("C:\\App\\log\\Dump_", path + "\\Dump_");
  EXPECT_EQ(2u, Base::StringUtil::str_fmt("%d", 42).size());
  EXPECT_EQ("", Base::StringUtil::str_fmt("%s", ""));
  EXPECT_EQ("-7 0x1f 2.50 z", Base::StringUtil::str_fmt("%d 0x%x %.2f %c", -7, 31, 2.5, 'z'));
}

TEST(StrFmtTest, LongTextIsNotCut) {
  const std::string longText(100000, 'q');
  const std::string result = Base::StringUtil::str_fmt("<%s>", longText.c_str());
  // The 100000 letters plus the two angle brackets.
  EXPECT_EQ(100002u, result.size());
  EXPECT_EQ("<" + longText + ">", result);
}

TEST(StrFmtTest, UnmeasurableFormatGivesEmptyText) {
  // In the C locale a CJK wide character cannot be converted: the C library reports -1 (the
  // Windows runtime leaves the character out instead).
  if (!testsupport::kWindows) {
    // The "abc" before the failed conversion is dropped too; no partial text comes back.
    EXPECT_EQ("", Base::StringUtil::str_fmt("abc%ls", L"\u4e2d"));
  }
  EXPECT_EQ("", Base::StringUtil::str_fmt(nullptr));
}

TEST(StrLenTest, CountsUtf16UnitsOfAllBytes) {
  struct Case {
    std::string text;
    int codePage;
    int units;
  };
  // The count is in UTF-16 units even where wchar_t has 32 bits: "a", a surrogate pair and "b"
  // make 1 + 2 + 1 = 4. The code page decides how bytes group, so D6 D0 is one character in 936.
  // An unusable code page gives 0, the same as empty text.
  const Case kCases[] = {
      {"abc", 65001, 3},
      {"\xE4\xB8\xAD", 65001, 1},
      {"\xF0\x9F\x98\x80", 65001, 2},  // outside the BMP: a surrogate pair
      {"a\xF0\x9F\x98\x80"
       "b",
       65001, 4},
      {std::string("a\0b", 3), 65001, 3},
      {"\xE4\xB8", 65001, 1},  // truncated sequence: one replacement character
      {"\xC0\xAF", 65001, 2},
      {"", 65001, 0},
      {"\xD6\xD0", 936, 1},
      {"\xE4\xB8\xAD", 1252, 3},
      {"abc", 12345, 0},  // no such code page
      {"abc", 1200, 0},   // UTF-16 is no narrow code page
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.codePage));
    // C++ does not convert an int to an enumeration implicitly, so the cast is what selects the
    // STR_TYPE form.
    EXPECT_EQ(c.units, Base::StringUtil::str_len(c.text, static_cast<STR_TYPE>(c.codePage)));
  }
  EXPECT_EQ(1, Base::StringUtil::str_len("\xE4\xB8\xAD", Base::StringUtil::STR_TYPE_UTF8));
  // A code page written as a plain number selects the same count.
  EXPECT_EQ(3, Base::StringUtil::str_len("abc", 65001));
  // The same three bytes are one character in 65001 and three in 1252, so the plain number is
  // really used.
  EXPECT_EQ(1, Base::StringUtil::str_len("\xE4\xB8\xAD", 65001));
  EXPECT_EQ(3, Base::StringUtil::str_len("\xE4\xB8\xAD", 1252));
}

/*
 * Checks the log line MakeStringFormat builds from a name or list of names, a tag or numeric code,
 * and printf-style arguments. The types of the first two arguments choose the form. The text and
 * code forms end in "- " plus the text even when that text is empty, and they limit the text
 * alone. The list form drops the dash with an empty text and limits the whole line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/LogFormat.h"
#include "tests/support/PinSignature.h"
#include "tests/support/Platform.h"

using lpclog::MakeStringFormat;

// The three exported forms exactly as clients compile against them.
BASE_PIN_SIGNATURE(std::string (*)(std::vector<std::string>, const std::string&, const char*, ...),
                   lpclog::MakeStringFormat);
BASE_PIN_SIGNATURE(std::string (*)(std::string, const int&, const char*, ...),
                   lpclog::MakeStringFormat);
BASE_PIN_SIGNATURE(std::string (*)(std::string, const std::string&, const char*, ...),
                   lpclog::MakeStringFormat);

namespace {
const std::string kEmpty;
}

TEST(MakeStringFormatTest, TextFormLeavesOutEmptyParts) {
  EXPECT_EQ("- x=5", MakeStringFormat(kEmpty, kEmpty, "x=%d", 5));
  EXPECT_EQ("<Mod> - x", MakeStringFormat("Mod", kEmpty, "x"));
  EXPECT_EQ("[T] - x", MakeStringFormat(kEmpty, std::string("T"), "x"));
  EXPECT_EQ("<Mod> [T] - x", MakeStringFormat("Mod", std::string("T"), "x"));
  EXPECT_EQ("<Mod> [T] - ", MakeStringFormat("Mod", std::string("T"), "%s", ""));
  EXPECT_EQ("- ", MakeStringFormat(kEmpty, kEmpty, "%s", ""));
}

TEST(MakeStringFormatTest, CodeFormAlwaysShowsTheCode) {
  EXPECT_EQ("[0] - x", MakeStringFormat(kEmpty, 0, "x"));
  EXPECT_EQ("<Mod> [-7] - x", MakeStringFormat("Mod", -7, "x"));
  EXPECT_EQ("[3] - ", MakeStringFormat(kEmpty, 3, "%s", ""));
  // The literal 2147483648 does not fit a 32-bit int, so the lowest code is reached by
  // subtraction, which keeps the argument an int.
  EXPECT_EQ("[-2147483648] - 1", MakeStringFormat(kEmpty, -2147483647 - 1, "%d", 1));
}

TEST(MakeStringFormatTest, ListFormJoinsNamesAndDropsEmptyText) {
  struct Case {
    std::vector<std::string> names;
    std::string tag;
    std::string text;
    std::string result;
  };
  // The angle brackets depend on the count of names, not their content: {} gives none, {""} gives
  // "<>", and an empty name in the middle keeps its commas. With an empty text no space trails the
  // last part.
  const Case kCases[] = {
      {{"a", "b"}, "T", "x", "<a,b> [T] - x"},
      {{}, "", "x", "- x"},
      {{"a"}, "", "", "<a>"},
      {{}, "T", "", "[T]"},
      {{}, "", "", ""},
      {{""}, "", "", "<>"},
      {{"a"}, "", "x", "<a> - x"},
      {{}, "T", "x", "[T] - x"},
      {{"a", "", "c"}, "T", "", "<a,,c> [T]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(c.result, MakeStringFormat(c.names, c.tag, "%s", c.text.c_str()));
  }
}

TEST(MakeStringFormatTest, PercentInNamesAndTagsIsLiteral) {
  const std::string tag = "%s%n";
  // Only the third string is read as a format. Were the tag read as one too, its %s would take the
  // int 1 for a pointer.
  EXPECT_EQ("<%d> [%s%n] - 1", MakeStringFormat("%d", tag, "%d", 1));
  EXPECT_EQ("<%d> [5] - ", MakeStringFormat("%d", 5, "%s", ""));
  EXPECT_EQ("<%s,%x> [%s%n] - 1",
            MakeStringFormat(std::vector<std::string>{"%s", "%x"}, tag, "%d", 1));
}

TEST(MakeStringFormatTest, TextAndCodeFormsCutTextAt4095Characters) {
  // The lengths straddle the limit: 4095 comes through whole, 4096 loses one character. The prefix
  // is not counted, so the code form can return "[1] - " plus 4095, 4101 characters in all.
  for (size_t iLength : {4094u, 4095u, 4096u, 8191u, 100000u}) {
    SCOPED_TRACE(iLength);
    const std::string text(iLength, 'x');
    const std::string expected = "- " + text.substr(0, 4095);
    EXPECT_EQ(expected, MakeStringFormat(kEmpty, kEmpty, "%s", text.c_str()));
    EXPECT_EQ("[1] " + expected, MakeStringFormat(kEmpty, 1, "%s", text.c_str()));
  }
}

TEST(MakeStringFormatTest, ListFormCutsWholeResultAt4096Characters) {
  const std::string text(5000, 'y');
  const std::string result =
      MakeStringFormat(std::vector<std::string>{}, kEmpty, "%s", text.c_str());
  // Here the prefix uses up room: "- " takes 2 of the 4096 and leaves 4094 for the text.
  EXPECT_EQ(4096u, result.size());
  EXPECT_EQ("- " + text.substr(0, 4094), result);
  const std::string exact(4094, 'z');
  EXPECT_EQ("- " + exact,
            MakeStringFormat(std::vector<std::string>{}, kEmpty, "%s", exact.c_str()));
  // The text itself is sized exactly, so the names and tag come through before the cut.
  const std::string named =
      MakeStringFormat(std::vector<std::string>{"n"}, std::string("t"), "%s", text.c_str());
  EXPECT_EQ(4096u, named.size());
  // The prefix "<n> [t] - " has 10 characters, so 4086 of the 5000 remain and the first 13 end in
  // three of them.
  EXPECT_EQ("<n> [t] - yyy", named.substr(0, 13));
}

TEST(MakeStringFormatTest, NullOrUnmeasurableFormatGivesEmptyText) {
  EXPECT_EQ("<Mod> - ", MakeStringFormat("Mod", kEmpty, nullptr));
  EXPECT_EQ("[4] - ", MakeStringFormat(kEmpty, 4, nullptr));
  EXPECT_EQ("<a>", MakeStringFormat(std::vector<std::string>{"a"}, kEmpty, nullptr));
  // A wide character the C locale cannot convert: the C library reports an error (the Windows
  // runtime leaves the character out instead).
  if (!testsupport::kWindows) {
    EXPECT_EQ("<a>", MakeStringFormat(std::vector<std::string>{"a"}, kEmpty, "%ls", L"\u4e2d"));
  }
}

// Braces are tested apart because {"a", "b"} could also build a std::string from a pair of
// iterators. The empty result for {} with an empty text proves the list form; the text form would
// give "- ".
TEST(MakeStringFormatTest, ListFormTakesBracedNames) {
  EXPECT_EQ("<a,b> [T] - x", MakeStringFormat({"a", "b"}, "T", "x"));
  EXPECT_EQ("- x", MakeStringFormat({}, "", "x"));
  EXPECT_EQ("<a>", MakeStringFormat({"a"}, "", "%s", ""));
  EXPECT_EQ("", MakeStringFormat({}, "", "%s", ""));
  // The text form is still the one a name in a plain string selects.
  EXPECT_EQ("<a> [T] - ", MakeStringFormat("a", "T", "%s", ""));
}

TEST(MakeStringFormatTest, LiteralArgumentsAndEmptyFormatsSelectTheirForm) {
  // Written as callers write them: plain literals, and an empty format, which must build
  // without a warning under -Werror.
  EXPECT_EQ("- x=5", MakeStringFormat("", "", "x=%d", 5));
  EXPECT_EQ("[T] - x", MakeStringFormat("", "T", "x"));
  EXPECT_EQ("<Mod> [T] - ", MakeStringFormat("Mod", "T", ""));
  EXPECT_EQ("- ", MakeStringFormat("", "", ""));
  // A literal 0 is also a null pointer constant, which could convert to a string; the exact match
  // to int has to win.
  EXPECT_EQ("[0] - x", MakeStringFormat("", 0, "x"));
  EXPECT_EQ("[3] - ", MakeStringFormat("", 3, ""));
  EXPECT_EQ("<a>", MakeStringFormat(std::vector<std::string>{"a"}, "", ""));
  EXPECT_EQ("[T]", MakeStringFormat(std::vector<std::string>(), "T", ""));
  EXPECT_EQ("", MakeStringFormat({}, "", ""));
  EXPECT_EQ("[%s] - x", MakeStringFormat("", "%s", "x"));
}

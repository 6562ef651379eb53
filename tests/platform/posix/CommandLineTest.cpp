/*
 * Checks that SplitCommandLine breaks a line into words by the shell's quoting rules while
 * variables, wildcards and operators stay literal text. One table holds lines that split, the
 * other lines that must be refused. Both tests fill the output with a marker word first, which
 * shows that a success replaces the old contents and a failure leaves them alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/CommandLine.h"

using Words = std::vector<std::string>;

TEST(SplitCommandLineTest, SplitsAsAShellSplitsWordsWithoutExpanding) {
  struct SCase {
    const char* pszLine;
    Words words;
  };
  const SCase kCases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"prog", {"prog"}},
      {"  prog   a\tb\nc  ", {"prog", "a", "b", "c"}},
      {"'a b' c", {"a b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a'b c'd", {"ab cd"}},  // quotes join with their neighbours
      {"''", {""}},            // an empty quoted word is a word
      {"a \"\" b", {"a", "", "b"}},
      {"'\\n$x \"q\"'", {"\\n$x \"q\""}},  // nothing is special inside single quotes
      {"\"\\$x \\` \\\" \\\\ \\a\"", {"$x ` \" \\ \\a"}},  // backslash in double quotes
      {"a\\ b \\'c\\' \\\\", {"a b", "'c'", "\\"}},        // backslash outside quotes
      {"ab\\\ncd", {"abcd"}},                              // line continuation
      {"\"ab\\\ncd\"", {"abcd"}},
      {"trail\\", {"trail\\"}},  // nothing left to escape
      {"$HOME ~ *.txt a;b |c >d #e", {"$HOME", "~", "*.txt", "a;b", "|c", ">d", "#e"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszLine);
    Words words = {"untouched"};
    ASSERT_TRUE(Base::platform::posix::SplitCommandLine(c.pszLine, &words));
    EXPECT_EQ(c.words, words);
  }
}

TEST(SplitCommandLineTest, UnterminatedQuoteFailsAndLeavesWordsUntouched) {
  // The third line reads "a\" once the C++ escapes are gone: the backslash escapes the second
  // quote, so the first is never closed.
  for (const char* pszLine : {"'abc", "a \"b", "\"a\\\"", "ok 'x' \"y", "'"}) {
    SCOPED_TRACE(pszLine);
    Words words = {"untouched"};
    EXPECT_FALSE(Base::platform::posix::SplitCommandLine(pszLine, &words));
    EXPECT_EQ(Words{"untouched"}, words);
  }
}

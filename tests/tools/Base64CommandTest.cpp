#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

namespace {

using toolstest::CRun;
using toolstest::RunBasetool;

TEST(Base64CommandTest, EncodeAndDecodeStandardStreams) {
  struct Case {
    const char* pszCommand;
    std::string in, out;
  };
  const Case kCases[] = {
      {"encode", "foobar", "Zm9vYmFy\n"},
      {"encode", "", "\n"},
      {"encode", std::string("\0\xff", 2), "AP8=\n"},
      {"decode", "Zm9vYmFy\n", "foobar"},
      {"decode", "Zm8=\r\n", "fo"},
      {"decode", "", ""},
      {"decode", "AP8=", std::string("\0\xff", 2)},
      // Line breaks anywhere, as other tools wrap their output.
      {"decode", "Zm9v\nYmFy\n", "foobar"},
      {"decode", "Zm\r\n9vY\nmE=\n\n", "fooba"},
      {"decode", "\nZm9v  \t\n", "foo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pszCommand) + " " + c.in);
    const CRun run = RunBasetool({"base64", c.pszCommand}, c.in);
    EXPECT_EQ(0, run.iExitCode) << run.err;
    EXPECT_EQ(c.out, run.out);
  }
}

TEST(Base64CommandTest, EncodeWrapsLines) {
  struct Case {
    std::vector<std::string> args;
    std::string in, out;
  };
  const Case kCases[] = {
      {{"--wrap", "4"}, "foobarx", "Zm9v\nYmFy\neA==\n"},
      {{"--wrap=4"}, "foobar", "Zm9v\nYmFy\n"},
      {{"-w", "5", "-"}, "foobar", "Zm9vY\nmFy\n"},
      {{"--wrap", "0"}, "foobar", "Zm9vYmFy\n"},
      {{"--wrap", "76"}, "", "\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front() + " " + c.in);
    std::vector<std::string> args = {"base64", "encode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun run = RunBasetool(args, c.in);
    EXPECT_EQ(0, run.iExitCode) << run.err;
    EXPECT_EQ(c.out, run.out);
  }
}

// 76 columns, as other tools write, in both directions.
TEST(Base64CommandTest, WrappedTextRoundTrips) {
  std::mt19937 rng(5);
  std::string bytes(1000, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  const CRun encoded = RunBasetool({"base64", "encode", "--wrap", "76"}, bytes);
  ASSERT_EQ(0, encoded.iExitCode) << encoded.err;
  EXPECT_EQ(76u, encoded.out.find('\n'));
  const CRun decoded = RunBasetool({"base64", "decode"}, encoded.out);
  ASSERT_EQ(0, decoded.iExitCode) << decoded.err;
  EXPECT_TRUE(bytes == decoded.out);
}

TEST(Base64CommandTest, FileArgumentRoundTripsBinaryData) {
  testsupport::CTempDir dir;
  std::mt19937 rng(3);
  std::string bytes(100000, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("data"), bytes));
  const CRun encoded = RunBasetool({"base64", "encode", dir.File("data")}, "ignored");
  ASSERT_EQ(0, encoded.iExitCode) << encoded.err;
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("text"), encoded.out));
  const CRun decoded = RunBasetool({"base64", "decode", dir.File("text")}, "");
  ASSERT_EQ(0, decoded.iExitCode) << decoded.err;
  EXPECT_EQ(bytes, decoded.out);
}

TEST(Base64CommandTest, BadInputExitsTwoWithMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string in;
    const char* pszMessage;
  };
  const Case kCases[] = {
      {{"base64", "decode"}, "Zg=", "ends inside a group of four characters (3 characters)"},
      {{"base64", "decode"}, "Zm9v\nYm*y\n", "invalid character '*' at line 2, column 3"},
      {{"base64", "decode"}, "Zm9v YmFy", "invalid character ' ' at line 1, column 5"},
      {{"base64", "decode"}, std::string("Zm9v\0AAA", 8), "invalid character 0x00 at line 1"},
      {{"base64", "decode"},
       "Zg==Zm9v",
       "padding '=' before the end of the text at line 1, column 3"},
      {{"base64", "decode"},
       "Zm9v\r\nZ=9v",
       "padding '=' before the end of the text at line 2, column 2"},
      {{"base64", "decode", "/nonexistent/file"},
       "",
       "cannot open '/nonexistent/file': No such file or directory"},
      // The C runtime's own words for a folder opened as a file.
      {{"base64", "decode", "/"},
       "",
       testsupport::kWindows ? "cannot open '/': Permission denied"
                             : "cannot open '/': Is a directory"},
      {{"base64", "encode", "--wrap", "x"}, "", "--wrap takes a whole number"},
      {{"base64", "encode", "--wrap"}, "", "--wrap takes a whole number"},
      {{"base64", "encode", "a", "b"}, "", "too many arguments"},
      {{"base64", "shuffle"}, "", "unknown subcommand"},
      {{"base64"}, "", "usage:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in + " " + c.args.back());
    const CRun run = RunBasetool(c.args, c.in);
    EXPECT_EQ(2, run.iExitCode);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(c.pszMessage)) << run.err;
  }
}

TEST(Base64CommandTest, OutputThatCannotBeWrittenExitsOneWithTheReason) {
  const CRun run = toolstest::RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" base64 encode >/dev/full", BASETOOL_PATH}, "foobar");
  EXPECT_EQ(1, run.iExitCode);
  EXPECT_EQ("basetool base64 encode: cannot write the output: No space left on device\n", run.err);
}

TEST(Base64CommandTest, HelpAtEveryLevel) {
  const std::vector<std::vector<std::string>> kArgs = {
      {"--help"},
      {"base64", "--help"},
      {"base64", "-h"},
      {"base64", "encode", "--help"},
      {"base64", "decode", "--help"},
  };
  for (const auto& args : kArgs) {
    SCOPED_TRACE(args.back());
    const CRun run = RunBasetool(args, "Zm9v");
    EXPECT_EQ(0, run.iExitCode);
    EXPECT_NE(std::string::npos, run.out.find("usage:")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("base64")) << run.out;
  }
}

}  // namespace

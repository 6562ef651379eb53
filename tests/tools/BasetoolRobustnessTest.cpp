// basetool under large, broken and interrupted use, as a user meets it: whole processes with
// their exit codes, standard streams and the files they leave behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

namespace {

using toolstest::CBasetool;
using toolstest::Contains;
using toolstest::CRun;
using toolstest::RunBasetool;
using toolstest::RunProgram;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // they reserve far more address space than any limit allows
#else
constexpr bool kSanitized = false;
#endif

// Everything in a folder and below it, as paths relative to it.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    names.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  return names;
}

// A shell line that runs basetool ("$0") with standard output on the full device.
CRun RunIntoFullDevice(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", BASETOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input, {}, 120000);
}

TEST(BasetoolRobustnessTest, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  if (testsupport::kWindows) GTEST_SKIP() << "needs the POSIX full device /dev/full";
  testsupport::CTempDir dir;
  const std::vector<std::vector<std::string>> kRuns = {
      {"guid"},
      {"time", "epoch", "0"},
      {"config", "show", dir.Path()},
      {"proc", "list"},
      {"drives"},
      {"--help"},
      {"--version"},
      {"pipe", "--help"},
      {"demo", "--mib", "1"},
      {"base64", "decode"},
  };
  for (const auto& args : kRuns) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const CRun run = RunIntoFullDevice(args, "Zm9vYmFy");
    EXPECT_EQ(1, run.iExitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "cannot write the output: No space left on device")) << run.err;
  }
}

TEST(BasetoolRobustnessTest, StrayAndMalformedArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* pszMessage;
  };
  const Case kCases[] = {
      {{"--version", "extra"}, "'--version' takes no arguments"},
      {{"--help", "extra"}, "takes at most the name of a command"},
      {{"demo", "--mib", "3abc"}, "--mib takes a whole number from 1 to 4096"},
      {{"demo", "--mib", "-4294967295"}, "--mib takes a whole number from 1 to 4096"},
      {{"demo", "--mib", "4097"}, "--mib takes 1 to 4096"},
      {{"pipe", "recv", "--wait", "x", "name"}, "--wait takes a whole number of seconds"},
      {{"pipe", "frobnicate"}, "unknown subcommand 'frobnicate'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const CRun run = RunBasetool(c.args);
    EXPECT_EQ(2, run.iExitCode);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(Contains(run.err, c.pszMessage)) << run.err;
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"pipe", "help"}, {"help", "pipe"}}) {
    const CRun run = RunBasetool(args);
    EXPECT_EQ(0, run.iExitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "usage: basetool pipe serve")) << run.out;
  }
}

// 200 MB through both directions under a 100 MB address-space limit: the whole input in memory
// does not fit.
TEST(BasetoolRobustnessTest, Base64StreamsAnyInputInBoundedMemory) {
  if (testsupport::kWindows) GTEST_SKIP() << "limits memory with the POSIX shell's ulimit";
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  const CRun run = RunProgram(
      {"/bin/sh", "-c",
       "ulimit -v 100000; head -c 200000000 /dev/zero | \"$0\" base64 encode --wrap 76 | "
       "\"$0\" base64 decode | wc -c",
       BASETOOL_PATH},
      "", {}, 120000);
  EXPECT_EQ(0, run.iExitCode) << run.err;
  EXPECT_EQ("200000000", run.out.substr(0, run.out.find_first_of("\r\n"))) << run.err;
  EXPECT_EQ("", run.err);
}

TEST(BasetoolRobustnessTest, Base64StreamingKeepsTheDecodeRules) {
  struct Case {
    std::string in;
    int iExit;
    const char* pszOut;
    const char* pszMessage;
  };
  // A bad character far behind the held-back start still stops decoding with its place.
  std::string longText;
  for (int i = 0; i < 30000; ++i) longText += "Zm9vYmFy\n";
  const Case kCases[] = {
      {"Zm9v\nYmFy  \t\n", 0, "foobar", ""},
      {"Zm9v Zm9v", 2, "", "invalid character ' ' at line 1, column 5"},
      {"Zm9v\tZm9v", 2, "", "invalid character 0x09 at line 1, column 5"},
      {"Zm==\n=", 2, "", "padding '=' before the end of the text at line 1, column 3"},
      {"Zg===", 2, "", "padding '=' before the end of the text at line 1, column 3"},
      {longText + "Zm*v\n", 2, nullptr, "invalid character '*' at line 30001, column 3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    const CRun run = RunBasetool({"base64", "decode"}, c.in);
    EXPECT_EQ(c.iExit, run.iExitCode) << run.err;
    if (c.pszOut != nullptr) {
      EXPECT_EQ(c.pszOut, run.out);
    }
    EXPECT_TRUE(Contains(run.err, c.pszMessage)) << run.err;
  }
}

// Ctrl-C (SIGINT) and SIGTERM while a stream arrives: the partly received file goes, and the
// file already named OUT stays as it was. A shell starts its background commands with SIGINT
// ignored, which basetool keeps: env gives them the default back, as a terminal's foreground
// command has it.
TEST(BasetoolRobustnessTest, InterruptedReceiveLeavesNothingBehind) {
  if (testsupport::kWindows) GTEST_SKIP() << "sends POSIX signals with the shell's kill";
  for (const char* pszSignal : {"INT", "TERM"}) {
    SCOPED_TRACE(pszSignal);
    testsupport::CTempDir dir;
    ASSERT_TRUE(testsupport::WriteFileText(dir.File("out"), "old"));
    // The sender never ends its stream; the receiver is signalled once bytes have arrived.
    const std::string script =
        "d=$1; \"$0\" pipe serve \"$d/sock\" - < /dev/zero 2>/dev/null & s=$!;"
        "env --default-signal=INT \"$0\" pipe recv --wait 20 \"$d/sock\" \"$d/out\" 2>\"$d/err\" & "
        "r=$!;"
        "i=0; while [ $i -lt 400 ]; do"
        "  for f in \"$d\"/out.tmp.*; do [ -s \"$f\" ] && break 2; done; sleep 0.05; i=$((i+1));"
        "done;"
        "kill -" +
        std::string(pszSignal) + " $r; wait $r; echo \"status $?\"; kill $s; wait $s";
    const CRun run = RunProgram({"/bin/sh", "-c", script, BASETOOL_PATH, dir.Path()}, "",
                                {"BASE_PIPE_DIR=" + dir.Path()}, 60000);
    EXPECT_TRUE(Contains(run.out, std::string("status ") + (pszSignal[0] == 'I' ? "130" : "143")))
        << run.out << run.err;
    EXPECT_EQ("old", testsupport::ReadFileText(dir.File("out")));
    EXPECT_EQ((std::vector<std::string>{"err", "out"}), Tree(dir.Path()))
        << testsupport::ReadFileText(dir.File("err"));
    EXPECT_TRUE(Contains(testsupport::ReadFileText(dir.File("err")), "interrupted after"));
  }
}

TEST(BasetoolRobustnessTest, InterruptedDemoRemovesItsFolder) {
  if (testsupport::kWindows) GTEST_SKIP() << "sends POSIX signals with the shell's kill";
  testsupport::CTempDir dir;
  // The demo's folder is made in TMPDIR; the signal comes once the capture file is growing.
  const std::string script =
      "d=$1; TMPDIR=$d env --default-signal=INT \"$0\" demo --mib 4096 >\"$d/../demo-out\" 2>&1 & "
      "p=$!;"
      "i=0; while [ $i -lt 600 ]; do"
      "  for f in \"$d\"/*/site/logs/videoplay/record/*; do [ -s \"$f\" ] && break 2; done;"
      "  sleep 0.05; i=$((i+1));"
      "done;"
      "kill -INT $p; wait $p; echo \"status $?\"";
  testsupport::CTempDir outer;
  const std::string inner = outer.File("tmp");
  std::filesystem::create_directory(inner);
  const CRun run = RunProgram({"/bin/sh", "-c", script, BASETOOL_PATH, inner}, "", {}, 120000);
  const std::string out = testsupport::ReadFileText(outer.File("demo-out"));
  EXPECT_TRUE(Contains(run.out, "status 130")) << run.out << out;
  EXPECT_TRUE(Contains(out, "interrupted")) << out;
  EXPECT_EQ(std::vector<std::string>{}, Tree(inner)) << out;
}

TEST(BasetoolRobustnessTest, ReceiveWaitsForAServerThatStartsLater) {
  testsupport::CTempDir dir;
  testsupport::WriteFileText(dir.File("data"), std::string(100000, 'x'));
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  CBasetool receiver({"pipe", "recv", "--wait", "30", "late", dir.File("got")}, "", env);
  // Longer than one attempt of the library (about two seconds) without --wait.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const CRun server = RunBasetool({"pipe", "serve", "late", dir.File("data")}, "", env);
  const CRun got = receiver.Finish();
  EXPECT_EQ(0, server.iExitCode) << server.err;
  EXPECT_EQ(0, got.iExitCode) << got.err;
  EXPECT_TRUE(Contains(got.err, "received 0.1 MiB")) << got.err;
  EXPECT_EQ(std::string(100000, 'x'), testsupport::ReadFileText(dir.File("got")));
}

TEST(BasetoolRobustnessTest, PipeMessagesSayWhatWentWrong) {
  testsupport::CTempDir dir;
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  const CRun tooLong = RunBasetool({"pipe", "serve", "--messages", std::string(300, 'n')}, "", env);
  EXPECT_EQ(1, tooLong.iExitCode);
  EXPECT_TRUE(Contains(tooLong.err, "the name is too long")) << tooLong.err;
  EXPECT_FALSE(Contains(tooLong.err, "in use")) << tooLong.err;
}

// The quirks the library keeps are told beside the values they touch.
TEST(BasetoolRobustnessTest, TimeSaysWhatTheLibraryMakesOfATextAndAZone) {
  struct Case {
    std::vector<std::string> args;
    int iExit;
    const char* pszText;
    bool bDaylight;  // needs a rule with daylight time, which only some C runtimes read
  };
  const Case kCases[] = {
      {{"parse", "2024-07-01T12:00:00.9999999999Z"}, 2, "the fraction has 10 digits", false},
      {{"parse", "2024-07-01T12:00:00,5Z"}, 2, "reads no comma fraction", false},
      {{"parse", "2024-07-01T12:00:00.999Z"}, 0, "epoch ms           1719835200999\n", false},
      {{"--tz", "CST-8", "epoch", "0"},
       0,
       "layout 2           19700101T080000Z  (local fields",
       false},
      {{"--tz", "CET-1CEST,M3.5.0,M10.5.0/3", "epoch", "1720000000"},
       0,
       "zone               +02:00\n",
       true},
      {{"--tz", "CET-1CEST,M3.5.0,M10.5.0/3", "epoch", "1720000000"},
       0,
       "reads local fields (\"local\", layouts 1 to 4) as standard time",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    if (testsupport::kWindows && c.bDaylight) continue;
    std::vector<std::string> args = {"time"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun run = RunBasetool(args, "", {"TZ=UTC"});
    EXPECT_EQ(c.iExit, run.iExitCode) << run.err;
    EXPECT_TRUE(Contains(c.iExit == 0 ? run.out : run.err, c.pszText)) << run.out << run.err;
  }
}

TEST(BasetoolRobustnessTest, ConfigSetRefusesAValueTheLibraryCannotRead) {
  testsupport::CTempDir dir;
  ASSERT_EQ(0, RunBasetool({"config", "show", dir.Path()}).iExitCode);
  const std::string before = testsupport::ReadFileText(dir.File("Config_vp.xml"));
  const CRun set =
      RunBasetool({"config", "set", dir.Path(), "WriteWholeStreamOrLog", "max_filesize", "a\"b<c"});
  EXPECT_EQ(2, set.iExitCode);
  EXPECT_TRUE(Contains(set.err, "takes a whole number")) << set.err;
  EXPECT_EQ(before, testsupport::ReadFileText(dir.File("Config_vp.xml")));
}

}  // namespace

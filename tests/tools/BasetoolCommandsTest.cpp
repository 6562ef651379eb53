#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/tilo.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RunBasetool.h"

namespace {

// The whitespace-separated words of each line.
std::vector<std::vector<std::string>> Words(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

bool HasRow(const std::string& text, const std::vector<std::string>& row) {
  for (const auto& words : Words(text)) {
    if (words == row) return true;
  }
  return false;
}

using toolstest::CBasetool;
using toolstest::Contains;
using toolstest::CRun;
using toolstest::RunBasetool;

TEST(BasetoolTest, TopLevelHelpAndErrors) {
  const CRun help = RunBasetool({"--help"});
  EXPECT_EQ(0, help.iExitCode);
  for (const char* pszCommand :
       {"demo", "base64", "time", "config", "pipe", "proc", "guid", "drives"}) {
    EXPECT_TRUE(Contains(help.out, pszCommand)) << pszCommand;
    const CRun sub = RunBasetool({pszCommand, "--help"});
    EXPECT_EQ(0, sub.iExitCode) << pszCommand;
    EXPECT_TRUE(Contains(sub.out, "usage: basetool")) << pszCommand;
  }
  EXPECT_EQ(2, RunBasetool({}).iExitCode);
  const CRun unknown = RunBasetool({"frobnicate"});
  EXPECT_EQ(2, unknown.iExitCode);
  EXPECT_TRUE(Contains(unknown.err, "unknown command"));
}

TEST(BasetoolTest, DemoRunsEveryStep) {
  const CRun run = RunBasetool({"demo", "--mib", "32"}, "", {}, 120000);
  EXPECT_EQ(0, run.iExitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "all steps passed")) << run.out;
  EXPECT_TRUE(Contains(run.out, "every byte arrived in order")) << run.out;
  EXPECT_EQ(2, RunBasetool({"demo", "--mib", "0"}).iExitCode);
}

TEST(BasetoolTest, TimeConvertsInAGivenZone) {
  const CRun epoch = RunBasetool({"time", "--tz", "Asia/Shanghai", "epoch", "0"});
  EXPECT_EQ(0, epoch.iExitCode) << epoch.err;
  EXPECT_TRUE(Contains(epoch.out, "local              1970-01-01 08:00:00")) << epoch.out;
  EXPECT_TRUE(Contains(epoch.out, "layout 5           1970-01-01T08:00:00.000+08:00"));

  const CRun parsed = RunBasetool({"time", "parse", "1970-01-01T19:00:00-05:00"});
  EXPECT_EQ(0, parsed.iExitCode);
  EXPECT_TRUE(Contains(parsed.out, "epoch ms           86400000")) << parsed.out;

  const CRun layout = RunBasetool({"time", "layout", "1", "2016-10-10T01:00:00.000+08:00"});
  EXPECT_EQ(0, layout.iExitCode);
  EXPECT_EQ("20161010T010000\n", layout.out);

  const std::vector<std::vector<std::string>> kBad = {
      {"time", "epoch", "x"},
      {"time", "parse", "junk"},
      {"time", "layout", "9", "20161010T010000"},
      {"time", "layout", "1", "abc"},
      {"time"},
  };
  for (const auto& args : kBad) {
    SCOPED_TRACE(args.back());
    const CRun run = RunBasetool(args);
    EXPECT_EQ(2, run.iExitCode);
    EXPECT_FALSE(run.err.empty());
  }
}

TEST(BasetoolTest, ConfigShowSetAndBadInput) {
  testsupport::CTempDir dir;
  const CRun show = RunBasetool({"config", "show", dir.Path()});
  EXPECT_EQ(0, show.iExitCode) << show.err;
  EXPECT_TRUE(HasRow(show.out, {"DrawCallbak", "DrawCallbak", "1"})) << show.out;
  const std::string before = testsupport::ReadFileText(dir.File("Config_vp.xml"));
  ASSERT_FALSE(before.empty());

  const CRun set =
      RunBasetool({"config", "set", dir.Path(), "WriteWholeStreamOrLog", "max_filesize", "120"});
  EXPECT_EQ(0, set.iExitCode) << set.err;
  std::string expected = before;
  const size_t iPos = expected.find("max_filesize = \"60\"");
  ASSERT_NE(std::string::npos, iPos);
  expected.replace(iPos, 19, "max_filesize = \"120\"");
  EXPECT_EQ(expected, testsupport::ReadFileText(dir.File("Config_vp.xml")));

  EXPECT_EQ(2, RunBasetool({"config", "set", dir.Path(), "NoSuchElement", "a", "1"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"config", "show", dir.File("missing")}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"config", "watch", dir.Path(), "--seconds", "x"}).iExitCode);
}

TEST(BasetoolTest, ConfigWatchPrintsWhatTheMonitorSees) {
  testsupport::CTempDir dir;
  ASSERT_EQ(0, RunBasetool({"config", "show", dir.Path()}).iExitCode);
  CBasetool watch({"config", "watch", dir.Path(), "--seconds", "4"}, "");
  TILO_Sleep(1000);
  ASSERT_EQ(0, RunBasetool({"config", "set", dir.Path(), "WriteWholeStreamOrLog",
                            "write_whole_stream", "1"})
                   .iExitCode);
  const CRun run = watch.Finish();
  EXPECT_EQ(0, run.iExitCode) << run.err;
  EXPECT_TRUE(Contains(run.out, "WriteWholeStreamOrLog/write_whole_stream: 0 -> 1")) << run.out;
}

TEST(BasetoolTest, PipeStreamsAFileBetweenTwoProcesses) {
  testsupport::CTempDir dir;
  std::string data(3 * 1048576 + 12345, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("in.bin"), data));
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  CBasetool serve({"pipe", "serve", "demo-file", dir.File("in.bin")}, "", env);
  // A stream receiver gives up at once when no pipe exists: wait for the server's socket.
  for (int i = 0; i < 500 && TILO_AccessFile(dir.File("demo-file").c_str(), 0) != 0; ++i) {
    TILO_Sleep(10);
  }
  const CRun recv = RunBasetool({"pipe", "recv", "demo-file", dir.File("out.bin")}, "", env);
  const CRun served = serve.Finish();
  EXPECT_EQ(0, served.iExitCode) << served.err;
  EXPECT_EQ(0, recv.iExitCode) << recv.err;
  EXPECT_TRUE(Contains(served.err, "MB/s")) << served.err;
  EXPECT_TRUE(data == testsupport::ReadFileText(dir.File("out.bin")));

  EXPECT_EQ(2, RunBasetool({"pipe", "serve", "x", dir.File("missing")}, "", env).iExitCode);
  EXPECT_EQ(1, RunBasetool({"pipe", "recv", "nobody-serves-this"}, "", env).iExitCode);
  EXPECT_EQ(2, RunBasetool({"pipe", "dance"}, "", env).iExitCode);
}

TEST(BasetoolTest, PipeSendsMessagesToAServer) {
  testsupport::CTempDir dir;
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  CBasetool serve({"pipe", "serve", "--messages", "demo-msg"}, "", env);
  const CRun send = RunBasetool({"pipe", "send", "demo-msg", "first", "second"}, "", env);
  const CRun served = serve.Finish();
  EXPECT_EQ(0, send.iExitCode) << send.err;
  EXPECT_EQ(0, served.iExitCode) << served.err;
  EXPECT_EQ("first\nsecond\n", served.out);
  EXPECT_EQ(1, RunBasetool({"pipe", "send", "nobody-listens", "x"}, "", env).iExitCode);
}

TEST(BasetoolTest, ProcListsAndKills) {
  const CRun list = RunBasetool({"proc", "list"});
  EXPECT_EQ(0, list.iExitCode);
  EXPECT_TRUE(Contains(list.out, "basetool")) << list.out;

  Base::platform::CChildProcess sleeper;
  ASSERT_TRUE(sleeper.Start({"sleep", "30"}));
  const CRun kill = RunBasetool({"proc", "kill", std::to_string(sleeper.Pid())});
  EXPECT_EQ(0, kill.iExitCode) << kill.err;
  EXPECT_TRUE(sleeper.Wait(5000));

  EXPECT_EQ(1, RunBasetool({"proc", "list", "no-such-program-here"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc", "kill", "0"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc", "kill", "x", "--code", "y"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc"}).iExitCode);
}

TEST(BasetoolTest, GuidAndDrives) {
  const CRun guid = RunBasetool({"guid", "3"});
  EXPECT_EQ(0, guid.iExitCode);
  const auto lines = Words(guid.out);
  ASSERT_EQ(3u, lines.size()) << guid.out;
  for (const auto& words : lines) {
    ASSERT_EQ(1u, words.size());
    EXPECT_EQ(32u, words[0].size());
    EXPECT_EQ(std::string::npos, words[0].find_first_not_of("0123456789ABCDEF")) << words[0];
  }
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_EQ(2, RunBasetool({"guid", "0"}).iExitCode);

  const CRun drives = RunBasetool({"drives"});
  EXPECT_EQ(0, drives.iExitCode) << drives.err;
  ASSERT_FALSE(Words(drives.out).empty());
  EXPECT_EQ("drive", Words(drives.out)[0].at(0)) << drives.out;
  EXPECT_EQ(2, RunBasetool({"drives", "extra"}).iExitCode);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Base/PipeLine.h"
#include "tests/support/ChildProcess.h"
#include "platform/tilo.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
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

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasRow(const std::string& text, const std::vector<std::string>& row) {
  for (const auto& words : Words(text)) {
    if (words == row) return true;
  }
  return false;
}

// Every row of the drives table has its type where the header has "type", and ends where the
// header ends.
void ExpectAlignedColumns(const std::string& table) {
  std::istringstream in(table);
  std::string header;
  ASSERT_TRUE(std::getline(in, header));
  const size_t iType = header.find(" type ") + 1;
  ASSERT_NE(0u, iType) << header;
  for (std::string row; std::getline(in, row);) {
    EXPECT_EQ(header.size(), row.size()) << row;
    ASSERT_GT(row.size(), iType) << row;
    EXPECT_EQ(' ', row[iType - 1]) << row;
    EXPECT_NE(' ', row[iType]) << row;
  }
}

using toolstest::CBasetool;
using toolstest::Contains;
using toolstest::CRun;
using toolstest::RunBasetool;
using toolstest::RunProgram;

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

// The library logs its progress at info level (a sender that finds no pipe retries for about
// two seconds and logs each try); the tool shows those lines only when asked, on standard error.
TEST(BasetoolTest, LibraryLogLinesOnlyWhenAsked) {
  testsupport::CTempDir dir;
  const std::string pipes = "BASE_PIPE_DIR=" + dir.Path();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
    bool bLogLines;
  };
  const Case kCases[] = {
      {{}, {pipes}, false},
      {{"-v"}, {pipes}, true},
      {{"--verbose"}, {pipes}, true},
      {{"-vv"}, {pipes}, true},
      {{}, {pipes, "BASE_LOG_LEVEL=3"}, true},
      {{}, {pipes, "BASE_LOG_LEVEL=4"}, false},
      // The file alone asks for the lines at info level, there and not on standard error.
      {{}, {pipes, "BASE_LOG_FILE=" + dir.File("tool.log")}, false},
  };
  // Side by side: each run takes the sender's two seconds.
  std::vector<std::unique_ptr<CBasetool>> runs;
  for (const Case& c : kCases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"pipe", "send", "nobody", "hi"});
    runs.push_back(std::make_unique<CBasetool>(args, "", c.env));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE((c.options.empty() ? "" : c.options[0]) + " " + c.env.back());
    const CRun run = runs[i]->Finish();
    EXPECT_EQ(1, run.iExitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.bLogLines, Contains(run.err, " INFO ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "basetool pipe: no pipe 'nobody' to send to\n")) << run.err;
    if (!c.bLogLines) {
      EXPECT_EQ("basetool pipe: no pipe 'nobody' to send to\n", run.err);
    }
  }
  EXPECT_TRUE(Contains(testsupport::ReadFileText(dir.File("tool.log")), " INFO "));
  EXPECT_EQ(2, RunBasetool({"-x", "guid"}).iExitCode);
}

// The counts of the demo's line "the library wrote N log lines, M of them in the second
// process"; -1 for both when the line is missing.
std::pair<long, long> DemoLogCounts(const std::string& out) {
  const std::string kHead = "the library wrote ";
  const size_t iAt = out.find(kHead);
  if (iAt == std::string::npos) return {-1, -1};
  long iAll = -1;
  long iPeer = -1;
  std::istringstream in(out.substr(iAt + kHead.size()));
  std::string words;
  if (!(in >> iAll) || !std::getline(in, words, ',') || words != " log lines" || !(in >> iPeer) ||
      !std::getline(in, words, ';') || words != " of them in the second process") {
    return {-1, -1};
  }
  return {iAll, iPeer};
}

// Every step passes, and the library's lines of both processes go into the demo's own files at
// the level asked for (info when none): nothing reaches the console, and the second process logs
// as much as the first. The runs go one after another: on Windows they would share pipe names.
TEST(BasetoolTest, DemoRunsEveryStep) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
  };
  const Case kCases[] = {{{}, {}}, {{"-vvv"}, {}}, {{}, {"BASE_LOG_LEVEL=4"}}};
  std::vector<std::pair<long, long>> counts;
  for (const Case& c : kCases) {
    SCOPED_TRACE((c.options.empty() ? "" : c.options[0]) + (c.env.empty() ? "" : c.env[0]));
    std::vector<std::string> args = c.options;
    // The capture runs with the size cap on: 64 MiB pass max_filesize (60 MB), 4 MiB do not.
    const bool bPastCap = counts.empty();
    args.insert(args.end(), {"demo", "--mib", bPastCap ? "64" : "4"});
    const CRun run = RunBasetool(args, "", c.env, 120000);
    EXPECT_EQ(0, run.iExitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "all steps passed")) << run.out;
    EXPECT_TRUE(Contains(run.out, "every byte arrived in order")) << run.out;
    if (bPastCap) {
      EXPECT_TRUE(Contains(run.out, "max_filesize=60 MB: once the file had passed 62914560 bytes"))
          << run.out;
      EXPECT_TRUE(Contains(run.out, "65011712 bytes saved into the capture file")) << run.out;
    } else {
      EXPECT_TRUE(Contains(run.out, "stayed within max_filesize=60 MB, so the cap did not apply"))
          << run.out;
    }
    // Each step names its library calls and its source, so the demo reads as an example.
    EXPECT_TRUE(Contains(run.out, "calls: CVpConfig::CloseMp4File")) << run.out;
    EXPECT_TRUE(Contains(run.out, "(tools/basetool/DemoPipes.cpp)")) << run.out;
    EXPECT_EQ("", run.err);
    counts.push_back(DemoLogCounts(run.out));
    EXPECT_GE(counts.back().second, 0) << run.out;
  }
  // Both processes report their pipe lines at info level and above; with the level off, neither
  // writes a line.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GT(counts[i].second, 0) << i;
    EXPECT_GT(counts[i].first, counts[i].second) << i;
  }
  EXPECT_EQ(std::make_pair(0L, 0L), counts[2]);
  EXPECT_EQ(2, RunBasetool({"demo", "--mib", "0"}).iExitCode);
}

TEST(BasetoolTest, TimeConvertsInAGivenZone) {
  // A fixed rule is read on every system; a zone name where the C runtime reads one.
  std::vector<const char*> zones = {"CST-8"};
  if (!testsupport::kWindows) zones.push_back("Asia/Shanghai");
  for (const char* pszZone : zones) {
    SCOPED_TRACE(pszZone);
    const CRun epoch = RunBasetool({"time", "--tz", pszZone, "epoch", "0"});
    EXPECT_EQ(0, epoch.iExitCode) << epoch.err;
    EXPECT_TRUE(Contains(epoch.out, "local              1970-01-01 08:00:00")) << epoch.out;
    EXPECT_TRUE(Contains(epoch.out, "layout 5           1970-01-01T08:00:00.000+08:00"));
  }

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

// Out-of-range fields would be rolled over into another moment, and moments outside what the
// time functions represent would print fallback texts: both are bad input.
TEST(BasetoolTest, TimeRefusesWhatItCannotRepresent) {
  struct Case {
    std::vector<std::string> args;
    const char* pszMessage;
  };
  const Case kCases[] = {
      {{"parse", "2024-13-45T99:99:99Z"}, "month 13 is outside 1..12"},
      {{"parse", "2024-02-30T00:00:00Z"}, "day 30 is outside 1..29"},
      {{"parse", "2023-02-29T00:00:00Z"}, "day 29 is outside 1..28"},
      {{"parse", "2024-04-31 12:00:00"}, "day 31 is outside 1..30"},
      {{"parse", "2024-10-10 24:00:00"}, "hour 24 is outside 0..23"},
      {{"parse", "20241010T016000"}, "minute 60 is outside 0..59"},
      {{"parse", "20241010T010060Z"}, "second 60 is outside 0..59"},
      {{"parse", "2024-01-01T00:00:00+25:00"}, "offset hours 25 is outside 0..23"},
      {{"parse", "2024-01-01T00:00:00.000-05:75"}, "offset minutes 75 is outside 0..59"},
      {{"parse", "3001-01-01T00:00:00Z"},
       "lies outside 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z"},
      {{"parse", "1970-01-01T00:00:00+08:00"}, "lies outside 1970-01-01T00:00:00Z"},
      {{"epoch", "99999999999999"}, "lies outside 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z"},
      {{"epoch", "32535216000"}, "(0 to 32535215999)"},
      {{"epoch", "99999999999999999999999"}, "lies outside"},
      {{"epoch", "-1"}, "non-negative whole seconds"},
      {{"--tz", "Nowhere/Bogus", "now"}, "unknown zone 'Nowhere/Bogus'"},
      {{"--tz", "Asia", "now"}, "unknown zone"},
      {{"--tz", "../../etc/passwd", "now"}, "unknown zone"},
      {{"--tz", "XYZ25", "now"}, "unknown zone"},
      {{"--tz", "", "now"}, "unknown zone"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.at(1));
    std::vector<std::string> args = {"time"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun run = RunBasetool(args);
    EXPECT_EQ(2, run.iExitCode);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(Contains(run.err, c.pszMessage)) << run.err;
  }
}

// The Windows C runtime reads TZ as a three-letter name and an offset only: a zone name would
// be read as UTC and a daylight rule with the runtime's own dates, so there the tool refuses
// them (on a system without a zone database a name is simply unknown).
TEST(BasetoolTest, TimeTakesZoneNamesAndDaylightRulesOnlyWhereTheRuntimeReadsThem) {
  struct Case {
    const char* pszZone;
    const char* pszEpoch;
    const char* pszLocal;
  };
  const Case kCases[] = {
      {"Asia/Shanghai", "0", "1970-01-01 08:00:00"},
      {":Asia/Tokyo", "0", "1970-01-01 09:00:00"},
      {"Europe/Berlin", "1719835200", "2024-07-01 14:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", "1719835200", "2024-07-01 08:00:00"},
      {"EST5EDT", "1719835200", "2024-07-01 08:00:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszZone);
    const CRun run = RunBasetool({"time", "--tz", c.pszZone, "epoch", c.pszEpoch});
    if (!testsupport::kWindows) {
      EXPECT_EQ(0, run.iExitCode) << run.err;
      EXPECT_TRUE(Contains(run.out, std::string("local              ") + c.pszLocal + "\n"))
          << run.out;
      continue;
    }
    EXPECT_EQ(2, run.iExitCode) << run.out;
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(Contains(run.err, std::string("zone '") + c.pszZone + "'")) << run.err;
    EXPECT_TRUE(Contains(run.err, "such as CST-8")) << run.err;
  }
  EXPECT_TRUE(Contains(RunBasetool({"time", "--help"}).out, "works on every system"));
}

TEST(BasetoolTest, TimeAcceptsTheEdgesOfItsRanges) {
  struct Case {
    std::vector<std::string> args;
    const char* pszLine;
    bool bZoneNameOrDaylight;  // read only where the C runtime reads them (not on Windows)
  };
  const Case kCases[] = {
      {{"parse", "2024-02-29T23:59:59Z"}, "epoch seconds      1709251199", false},
      {{"parse", "2016-10-10T01:00:00.999-05:30"}, "epoch ms           1476081000999", false},
      {{"parse", "1970-01-01T00:00:00Z"}, "epoch seconds      0", false},
      {{"epoch", "32535215999"}, "UTC                3000-12-31T23:59:59Z", false},
      {{"--tz", "Pacific/Kiritimati", "epoch", "32535215999"},
       "local              3001-01-01 13:59:59",
       true},
      {{"--tz", "LINT-14", "epoch", "32535215999"},
       "local              3001-01-01 13:59:59",
       false},
      {{"--tz", ":Asia/Tokyo", "epoch", "0"}, "local              1970-01-01 09:00:00", true},
      {{"--tz", "CST-8", "epoch", "0"}, "zone               +08:00", false},
      {{"--tz", "<+0330>-3:30", "epoch", "0"}, "zone               +03:30", false},
      {{"--tz", "IST-5:30", "epoch", "0"}, "local              1970-01-01 05:30:00", false},
      {{"--tz", "EST+5", "epoch", "0"}, "local              1969-12-31 19:00:00", false},
      {{"--tz", "UTC0", "epoch", "0"}, "zone               +00:00", false},
      {{"--tz", "EST5EDT,M3.2.0,M11.1.0", "epoch", "0"}, "zone               -05:00", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    if (testsupport::kWindows && c.bZoneNameOrDaylight) continue;
    std::vector<std::string> args = {"time"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun run = RunBasetool(args, "", {"TZ=UTC"});
    EXPECT_EQ(0, run.iExitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, std::string(c.pszLine) + "\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "0000-00-00")) << run.out;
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
  // A misspelt attribute would be added beside the real one and read by nobody.
  const CRun typo = RunBasetool({"config", "set", dir.Path(), "BufferSize", "buffer_size", "1"});
  EXPECT_EQ(2, typo.iExitCode);
  EXPECT_TRUE(Contains(typo.err, "<BufferSize> has no attribute 'buffer_size'")) << typo.err;
  EXPECT_EQ(expected, testsupport::ReadFileText(dir.File("Config_vp.xml")));
  const CRun missing = RunBasetool({"config", "show", dir.File("missing")});
  EXPECT_EQ(2, missing.iExitCode);
  EXPECT_TRUE(Contains(missing.err, "No such file or directory")) << missing.err;
  EXPECT_EQ(2, RunBasetool({"config", "watch", dir.Path(), "--seconds", "x"}).iExitCode);
}

// A folder of the test's own in the current folder (so that it has a name relative to it),
// removed with what it holds.
class CFolderHere {
 public:
  CFolderHere() : m_strName("basetool-relative-" + std::to_string(TILO_GetTimeTick64())) {
    std::filesystem::create_directories(std::filesystem::path(m_strName) / "sub");
  }
  ~CFolderHere() {
    std::error_code ec;
    std::filesystem::remove_all(m_strName, ec);
  }
  CFolderHere(const CFolderHere&) = delete;
  CFolderHere& operator=(const CFolderHere&) = delete;

  const std::string& Name() const { return m_strName; }

 private:
  std::string m_strName;
};

// A folder named relative to the current one is shown and changed in every spelling, as an
// absolute one is.
TEST(BasetoolTest, ConfigTakesAFolderRelativeToTheCurrentOne) {
  CFolderHere here;
  const std::string& name = here.Name();
  ASSERT_TRUE(std::filesystem::is_directory(name + "/sub"));
  struct Case {
    std::string dir;
    std::string file;  // the settings file it names
  };
  std::vector<Case> cases = {{name, name + "/Config_vp.xml"},
                             {"./" + name, name + "/Config_vp.xml"},
                             {name + "/", name + "/Config_vp.xml"},
                             {name + "/sub", name + "/sub/Config_vp.xml"}};
  if (testsupport::kWindows) {
    cases.push_back({".\\" + name, name + "/Config_vp.xml"});
    cases.push_back({name + "\\", name + "/Config_vp.xml"});
    cases.push_back({name + "\\sub", name + "/sub/Config_vp.xml"});
  }
  int iValue = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const CRun show = RunBasetool({"config", "show", c.dir});
    EXPECT_EQ(0, show.iExitCode) << show.err;
    const std::string value = std::to_string(++iValue);
    const CRun set =
        RunBasetool({"config", "set", c.dir, "WriteWholeStreamOrLog", "max_filesize", value});
    EXPECT_EQ(0, set.iExitCode) << set.err;
    const std::string text = testsupport::ReadFileText(c.file);
    EXPECT_TRUE(Contains(text, "max_filesize = \"" + value + "\"")) << text;
    EXPECT_TRUE(HasRow(RunBasetool({"config", "show", c.dir}).out,
                       {"WriteWholeStreamOrLog", "max_filesize", value}));
  }
}

// SendDelaydata's period is written "cycletime" by the default file; "cycle_time" is read too.
// The tool shows and edits the spelling the file holds instead of adding the other one.
TEST(BasetoolTest, ConfigUsesThePeriodSpellingOfTheFile) {
  testsupport::CTempDir dir;
  const CRun show = RunBasetool({"config", "show", dir.Path()});
  EXPECT_EQ(0, show.iExitCode) << show.err;
  EXPECT_TRUE(HasRow(show.out, {"SendDelaydata", "cycletime", "120"})) << show.out;
  EXPECT_TRUE(HasRow(show.out, {"qualityAnalys", "cycle_time", "3"})) << show.out;

  for (const char* pszAsked : {"cycle_time", "cycletime"}) {
    SCOPED_TRACE(pszAsked);
    const CRun set = RunBasetool({"config", "set", dir.Path(), "SendDelaydata", pszAsked, "60"});
    EXPECT_EQ(0, set.iExitCode) << set.err;
    EXPECT_TRUE(Contains(set.out, "SendDelaydata/cycletime: ")) << set.out;
    const std::string text = testsupport::ReadFileText(dir.File("Config_vp.xml"));
    EXPECT_TRUE(Contains(text, "cycletime = \"60\"")) << text;
    const size_t iElement = text.find("<SendDelaydata");
    EXPECT_FALSE(
        Contains(text.substr(iElement, text.find('>', iElement) - iElement), "cycle_time"));
    EXPECT_TRUE(HasRow(RunBasetool({"config", "show", dir.Path()}).out,
                       {"SendDelaydata", "cycletime", "60"}));
  }

  // A hand-written file with the other spelling keeps it.
  testsupport::CTempDir other;
  ASSERT_TRUE(testsupport::WriteFileText(
      other.File("Config_vp.xml"),
      "<config>\n<SendDelaydata IsOpenConfig=\"1\" cycle_time=\"30\" />\n</config>\n"));
  EXPECT_TRUE(HasRow(RunBasetool({"config", "show", other.Path()}).out,
                     {"SendDelaydata", "cycle_time", "30"}));
  EXPECT_EQ(
      0,
      RunBasetool({"config", "set", other.Path(), "SendDelaydata", "cycletime", "45"}).iExitCode);
  EXPECT_EQ("<config>\n<SendDelaydata IsOpenConfig=\"1\" cycle_time=\"45\" />\n</config>\n",
            testsupport::ReadFileText(other.File("Config_vp.xml")));
}

// show, watch and set refuse a settings file they cannot read, write or parse instead of
// printing values that came from no file.
TEST(BasetoolTest, ConfigFailsOnAFileItCannotUse) {
  struct Case {
    const char* pszName;
    std::string content;  // empty: Config_vp.xml is a directory
    const char* pszMessage;
  };
  const Case kCases[] = {
      {"malformed", "<config><decodeERC ERCLever=\"1\"></config>", "is not well-formed XML"},
      {"other root", "<settings/>", "has no <config> root"},
      {"directory", "", ": Is a directory"},
  };
  for (const Case& c : kCases) {
    testsupport::CTempDir dir;
    if (c.content.empty()) {
      ASSERT_EQ(0, RunProgram({"/bin/mkdir", dir.File("Config_vp.xml")}).iExitCode);
    } else {
      ASSERT_TRUE(testsupport::WriteFileText(dir.File("Config_vp.xml"), c.content));
    }
    for (const char* pszCommand : {"show", "watch", "set"}) {
      SCOPED_TRACE(std::string(c.pszName) + " " + pszCommand);
      std::vector<std::string> args = {"config", pszCommand, dir.Path()};
      if (std::string(pszCommand) == "set") args.insert(args.end(), {"decodeERC", "ERCLever", "2"});
      if (std::string(pszCommand) == "watch") args.insert(args.end(), {"--seconds", "1"});
      const CRun run = RunBasetool(args);
      EXPECT_EQ(1, run.iExitCode);
      EXPECT_EQ("", run.out);
      EXPECT_TRUE(Contains(run.err, "Config_vp.xml")) << run.err;
      EXPECT_TRUE(Contains(run.err, c.pszMessage)) << run.err;
    }
  }
  // Nobody may create files in /sys, whatever the rights.
  const CRun sys = RunBasetool({"config", "show", "/sys"});
  EXPECT_EQ(1, sys.iExitCode);
  EXPECT_EQ("", sys.out);
  EXPECT_TRUE(Contains(sys.err,
                       "/sys/Config_vp.xml is missing and the default file could not "
                       "be written: "))
      << sys.err;
}

// Folders without the rights; an administrator has them anyway, so this runs for other users.
TEST(BasetoolTest, ConfigFailsInAFolderWithoutRights) {
  testsupport::CTempDir dir;
  const std::string locked = dir.File("locked");
  ASSERT_EQ(0, RunProgram({"/bin/mkdir", "-m", "500", locked}).iExitCode);
  if (testsupport::WriteFileText(locked + "/probe", "x")) {
    GTEST_SKIP() << "the rights are not enforced for this user";
  }
  const CRun unwritable = RunBasetool({"config", "show", locked});
  EXPECT_EQ(1, unwritable.iExitCode);
  EXPECT_TRUE(Contains(unwritable.err, "could not be written: Permission denied"))
      << unwritable.err;

  const std::string hidden = dir.File("hidden");
  ASSERT_EQ(0, RunProgram({"/bin/mkdir", hidden}).iExitCode);
  ASSERT_EQ(0, RunBasetool({"config", "show", hidden}).iExitCode);
  ASSERT_EQ(0, RunProgram({"/bin/chmod", "000", hidden + "/Config_vp.xml"}).iExitCode);
  const CRun unreadable = RunBasetool({"config", "show", hidden});
  EXPECT_EQ(1, unreadable.iExitCode);
  EXPECT_TRUE(
      Contains(unreadable.err, "cannot read " + hidden + "/Config_vp.xml: Permission denied"))
      << unreadable.err;
  RunProgram({"/bin/chmod", "700", locked});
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

  // Written beside and renamed: nothing else is left in the folder.
  EXPECT_EQ((std::vector<std::string>{"in.bin", "out.bin"}), Entries(dir.Path()));

  const CRun missing = RunBasetool({"pipe", "serve", "x", dir.File("missing")}, "", env);
  EXPECT_EQ(2, missing.iExitCode);
  EXPECT_TRUE(
      Contains(missing.err, "cannot open '" + dir.File("missing") + "': No such file or directory"))
      << missing.err;
  EXPECT_EQ(1, RunBasetool({"pipe", "recv", "nobody-serves-this"}, "", env).iExitCode);
  EXPECT_EQ(2, RunBasetool({"pipe", "dance"}, "", env).iExitCode);
}

TEST(BasetoolTest, PipeStreamsStandardInputToStandardOutput) {
  testsupport::CTempDir dir;
  const std::string data(200000, 'v');
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  CBasetool serve({"pipe", "serve", "from-stdin", "-"}, data, env);
  for (int i = 0; i < 500 && TILO_AccessFile(dir.File("from-stdin").c_str(), 0) != 0; ++i) {
    TILO_Sleep(10);
  }
  const CRun recv = RunBasetool({"pipe", "recv", "from-stdin"}, "", env);
  EXPECT_EQ(0, serve.Finish().iExitCode);
  EXPECT_EQ(0, recv.iExitCode) << recv.err;
  EXPECT_TRUE(data == recv.out);
}

// A receive that fails leaves OUT as it was: missing, or with its old content.
TEST(BasetoolTest, PipeReceiveLeavesNoFileOnFailure) {
  testsupport::CTempDir dir;
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  const CRun fresh = RunBasetool({"pipe", "recv", "nobody", dir.File("out.bin")}, "", env);
  EXPECT_EQ(1, fresh.iExitCode);
  EXPECT_TRUE(Entries(dir.Path()).empty()) << Entries(dir.Path()).front();

  ASSERT_TRUE(testsupport::WriteFileText(dir.File("old.bin"), "old content"));
  EXPECT_EQ(1, RunBasetool({"pipe", "recv", "nobody", dir.File("old.bin")}, "", env).iExitCode);
  EXPECT_EQ("old content", testsupport::ReadFileText(dir.File("old.bin")));
  EXPECT_EQ(std::vector<std::string>{"old.bin"}, Entries(dir.Path()));

  const std::string nowhere = dir.File("no-such-folder/out.bin");
  const CRun unwritable = RunBasetool({"pipe", "recv", "nobody", nowhere}, "", env);
  EXPECT_EQ(2, unwritable.iExitCode);
  EXPECT_TRUE(Contains(unwritable.err, "cannot write '" + nowhere + "': No such file or directory"))
      << unwritable.err;
}

// The receiver keeps the file only when the sender's end block (type 3, the byte count as 8
// little-endian bytes) follows every byte: a sender that goes away leaves OUT as it was.
TEST(BasetoolTest, PipeReceiveKeepsOnlyAWholeFile) {
  struct CBlock {
    int iType;
    std::string bytes;
  };
  const std::string count7("\x07\0\0\0\0\0\0\0", 8);
  const std::string count6("\x06\0\0\0\0\0\0\0", 8);
  struct Case {
    const char* pszName;
    std::vector<CBlock> blocks;
    bool bWhole;
  };
  const Case kCases[] = {
      {"whole", {{2, "par"}, {2, "tial"}, {3, count7}}, true},
      {"no end block", {{2, "partial"}}, false},
      {"count differs", {{2, "partial"}, {3, count6}}, false},
      {"data after the end", {{2, "partial"}, {3, count7}, {2, "x"}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    testsupport::CTempDir dir;
    // A name of this test's own (a socket path on POSIX systems; pipe names are machine-wide on
    // Windows).
    const std::string name =
        testsupport::kWindows
            ? "\\\\.\\pipe\\" + std::filesystem::path(dir.Path()).filename().string()
            : dir.File("raw");
    ASSERT_TRUE(testsupport::WriteFileText(dir.File("out.bin"), "old"));
    Base::CStreamPipeLine server(name, Base::CPipeLine::SERVER_SIDE, nullptr);
    ASSERT_TRUE(server.IsConnect());
    CBasetool recv({"pipe", "recv", name, dir.File("out.bin")}, "");
    ASSERT_TRUE(server.Connect());
    for (const CBlock& b : c.blocks) {
      ASSERT_TRUE(server.TransStream(b.iType, b.bytes.data(), b.bytes.size()));
    }
    server.Close();
    const CRun run = recv.Finish();
    EXPECT_EQ(c.bWhole ? 0 : 1, run.iExitCode) << run.err;
    EXPECT_EQ(c.bWhole ? "partial" : "old", testsupport::ReadFileText(dir.File("out.bin")));
    EXPECT_EQ(std::vector<std::string>{"out.bin"}, Entries(dir.Path()));
    if (!c.bWhole) {
      EXPECT_TRUE(Contains(run.err, "the sender went away after ")) << run.err;
      EXPECT_TRUE(Contains(run.err, "'" + dir.File("out.bin") + "' is left as it was"));
      // A count of what arrived, printed as if it had worked, would contradict the failure.
      EXPECT_FALSE(Contains(run.err, "received ")) << run.err;
    } else {
      EXPECT_TRUE(Contains(run.err, "received ")) << run.err;
    }
  }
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

BASE_TEST_PEER(SleepLong) {
  TILO_Sleep(30000);
  return 0;
}

TEST(BasetoolTest, ProcListsAndKills) {
  const CRun list = RunBasetool({"proc", "list"});
  EXPECT_EQ(0, list.iExitCode);
  EXPECT_TRUE(Contains(list.out, "basetool")) << list.out;

  testsupport::CChildProcess sleeper;
  ASSERT_TRUE(testsupport::StartPeer(sleeper, "SleepLong"));
  const std::string pid = std::to_string(sleeper.Pid());
  const CRun kill = RunBasetool({"proc", "kill", pid, "--code", "7"});
  EXPECT_EQ(0, kill.iExitCode) << kill.err;
  EXPECT_EQ("ended process " + pid + "\n", kill.out);
  ASSERT_TRUE(sleeper.Wait(5000));
  // The code cannot be given to another process on Linux; the help says it is ignored there.
  EXPECT_EQ(testsupport::kWindows ? 7 : 128 + 9, sleeper.ExitCode());
  EXPECT_TRUE(Contains(RunBasetool({"proc", "--help"}).out, "accepted and ignored there"));

  // The process just reaped has no successor yet: no such process, and the tool says so.
  const CRun gone = RunBasetool({"proc", "kill", pid});
  EXPECT_EQ(1, gone.iExitCode);
  EXPECT_EQ("basetool proc: no process with id " + pid + "\n", gone.err);
  const CRun unnamed = RunBasetool({"proc", "kill", "no-such-program-here"});
  EXPECT_EQ(1, unnamed.iExitCode);
  EXPECT_EQ("", unnamed.out);
  EXPECT_EQ("basetool proc: no process named 'no-such-program-here'\n", unnamed.err);

  EXPECT_EQ(1, RunBasetool({"proc", "list", "no-such-program-here"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc", "kill", "0"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc", "kill", "x", "--code", "y"}).iExitCode);
  EXPECT_EQ(2, RunBasetool({"proc"}).iExitCode);
}

// Copies of basetool under a name of this test only, so no other process is touched: the copy
// that kills ends the two waiting ones and spares itself.
TEST(BasetoolTest, ProcKillsEveryOtherProcessOfAName) {
  testsupport::CTempDir dir;
  const std::string name = "basetool-kill-probe-" + std::to_string(TILO_GetTimeTick64());
  const std::string tool = dir.File(name);
  ASSERT_TRUE(testsupport::WriteFileText(tool, testsupport::ReadFileText(BASETOOL_PATH)));
  ASSERT_EQ(0, RunProgram({"/bin/chmod", "700", tool}).iExitCode);
  const std::vector<std::string> env = {"BASE_PIPE_DIR=" + dir.Path()};
  toolstest::CProgram first({tool, "pipe", "serve", "--messages", "one"}, "", env);
  toolstest::CProgram second({tool, "pipe", "serve", "--messages", "two"}, "", env);
  // Both are running once their pipes exist.
  for (int i = 0; i < 500 && (TILO_AccessFile(dir.File("one").c_str(), 0) != 0 ||
                              TILO_AccessFile(dir.File("two").c_str(), 0) != 0);
       ++i) {
    TILO_Sleep(10);
  }
  const CRun kill = RunProgram({tool, "proc", "kill", name});
  EXPECT_EQ(0, kill.iExitCode) << kill.err;
  EXPECT_EQ("ended 2 processes named '" + name + "'\n", kill.out);
  EXPECT_EQ(137, first.Finish(5000).iExitCode);
  EXPECT_EQ(137, second.Finish(5000).iExitCode);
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
  ExpectAlignedColumns(drives.out);
  EXPECT_EQ(2, RunBasetool({"drives", "extra"}).iExitCode);
}

// A mount point with a long path, in a mount namespace of this test only.
TEST(BasetoolTest, DrivesTableStaysAlignedWithALongMountPath) {
  testsupport::CTempDir dir;
  const std::string point = dir.File("a-mount-point-whose-path-is-longer-than-the-old-column");
  ASSERT_TRUE(std::filesystem::create_directory(point));
  const CRun run =
      RunProgram({"unshare", "--mount", "--map-root-user", "/bin/sh", "-c",
                  "mount -t tmpfs none \"$1\" && exec \"$2\" drives", "sh", point, BASETOOL_PATH});
  if (run.iExitCode != 0 && !Contains(run.out, "drive")) {
    GTEST_SKIP() << "no private mount namespace here: " << run.err;
  }
  EXPECT_EQ(0, run.iExitCode) << run.err;
  EXPECT_TRUE(Contains(run.out, point + " ")) << run.out;
  ExpectAlignedColumns(run.out);
}

}  // namespace

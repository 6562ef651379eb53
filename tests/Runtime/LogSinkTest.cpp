#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Base/PipeLine.h"
#include "Base/TimeUtil.h"
#include "Text/LogLine.h"
#include "platform/ProcessSpawn.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

struct CCapture {
  std::vector<std::string> lines;
  static void Sink(int, const char* pszModule, const char* pszMessage, void* pUser) {
    static_cast<CCapture*>(pUser)->lines.push_back(std::string(pszModule) + "|" + pszMessage);
  }
};

// Lines of a log file, without their newlines.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = testsupport::ReadFileText(path);
  size_t iStart = 0;
  for (size_t iEnd; (iEnd = text.find('\n', iStart)) != std::string::npos; iStart = iEnd + 1) {
    lines.push_back(text.substr(iStart, iEnd - iStart));
  }
  if (iStart < text.size()) lines.push_back(text.substr(iStart));
  return lines;
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

int g_iFormatted = 0;
const char* Counted(const char* psz) {
  ++g_iFormatted;
  return psz;
}

}  // namespace

TEST(LogSinkTest, HostSinkGetsFormattedLines) {
  CCapture capture;
  kolog::SetSink(&CCapture::Sink, &capture);
  kolog::SetLevel(kolog::kTrace);
  BASE_LOG_LINE(1, "KodecTrace", "Base::X::Y", 163, "m_strPipeName:%s.", "p");
  kolog::SetSink(nullptr, nullptr);
  kolog::SetLevel(kolog::kInfo);
  ASSERT_EQ(1u, capture.lines.size());
  EXPECT_EQ("KodecTrace|[Base::X::Y line=163] - m_strPipeName:p.", capture.lines[0]);
}

TEST(LogSinkTest, DisabledLevelFormatsNothing) {
  kolog::SetLevel(kolog::kInfo);
  g_iFormatted = 0;
  BASE_LOG_LINE(1, "KodecTrace", "f", 1, "%s", Counted("x"));
  EXPECT_EQ(0, g_iFormatted);
  EXPECT_FALSE(kolog::IsEnabled(kolog::kDebug));
  EXPECT_TRUE(kolog::IsEnabled(kolog::kInfo));
  kolog::SetLevel(kolog::kOff);
  EXPECT_FALSE(kolog::IsEnabled(kolog::kInfo));
  kolog::SetLevel(kolog::kInfo);
}

TEST(LogSinkTest, FileGetsWholeLinesFromManyThreads) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("log.txt");
  ASSERT_TRUE(kolog::SetLogFile(path.c_str()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) kolog::Write(3, "KodecInfo", "thread %d line %d end", t, i);
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(kolog::SetLogFile(nullptr));
  const std::string text = testsupport::ReadFileText(path);
  size_t iLines = 0;
  size_t iPos = 0;
  while ((iPos = text.find('\n', iPos)) != std::string::npos) {
    ++iLines;
    ++iPos;
  }
  EXPECT_EQ(800u, iLines);
  EXPECT_NE(std::string::npos, text.find("INFO KodecInfo thread 3 line 199 end\n"));
  EXPECT_FALSE(kolog::SetLogFile(dir.File("no/such/dir/log").c_str()));
}

// Resolves the level from this process's environment, logs a few lines and exits with the
// threshold it settled on.
BASE_TEST_PEER(LogLevelFromEnvironment) {
  for (int i = 0; i < 3; ++i) {
    kolog::Write(kolog::kDebug, "KodecDebug", "probe debug %d", i);
    kolog::Write(kolog::kInfo, "KodecInfo", "probe info %d", i);
  }
  return kolog::GetLevel();
}

TEST(LogSinkTest, LevelFromTheEnvironmentTakesNamesAndNumbersAndReportsAnUnknownOnce) {
  struct Case {
    const char* pszValue;
    int iLevel;
    bool bNotice;
  };
  const Case kCases[] = {
      {"off", kolog::kOff, false},     {"OFF", kolog::kOff, false},
      {"trace", kolog::kTrace, false}, {"Debug", kolog::kDebug, false},
      {"info", kolog::kInfo, false},   {" 2 ", kolog::kDebug, false},
      {"4", kolog::kOff, false},       {"0", kolog::kTrace, false},
      {"9", kolog::kOff, false},       {"verbose", kolog::kInfo, true},
      {"3x", kolog::kInfo, true},      {"of", kolog::kInfo, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszValue);
    testsupport::CTempDir dir;
    const std::string path = dir.File("log.txt");
    testsupport::CChildProcess child;
    ASSERT_TRUE(testsupport::StartPeer(
        child, "LogLevelFromEnvironment", {},
        {std::string("BASE_LOG_LEVEL=") + c.pszValue, "BASE_LOG_FILE=" + path}));
    ASSERT_TRUE(child.Wait(15000));
    EXPECT_EQ(c.iLevel, child.ExitCode());
    const std::vector<std::string> lines = FileLines(path);
    EXPECT_EQ(c.bNotice ? 1u : 0u, CountContaining(lines, "BASE_LOG_LEVEL"));
    const bool bInfo = c.iLevel <= kolog::kInfo;
    const bool bDebug = c.iLevel <= kolog::kDebug;
    EXPECT_EQ(bInfo ? 3u : 0u, CountContaining(lines, "probe info"));
    EXPECT_EQ(bDebug ? 3u : 0u, CountContaining(lines, "probe debug"));
  }
}

// Silent until asked: without BASE_LOG_LEVEL and BASE_LOG_FILE a process writes no line
// anywhere; the level alone sends lines to standard error, the file alone to the file at info.
// A file that cannot be opened is said once on standard error, which then takes the lines.
TEST(LogSinkTest, OnlyTheEnvironmentOrTheHostTurnsTheLogOn) {
  struct Case {
    bool bLevel;
    const char* pszFile;
    size_t iErrorLines;
    size_t iFileLines;
    size_t iNotices;
  };
  const Case kCases[] = {
      {false, nullptr, 0, 0, 0},          {true, nullptr, 3, 0, 0},
      {false, "log.txt", 0, 3, 0},        {false, "missing/log.txt", 3, 0, 1},
      {true, "missing/log.txt", 3, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.bLevel ? "level, " : "no level, ") +
                 (c.pszFile != nullptr ? c.pszFile : "no file"));
    testsupport::CTempDir dir;
    Base::platform::SSpawnOptions options;
    options.commandLine =
        Base::platform::QuoteCommandLine(testsupport::PeerWords("LogLevelFromEnvironment"));
    options.unsetEnv = {"BASE_LOG_LEVEL", "BASE_LOG_FILE"};
    if (c.bLevel) options.setEnv.push_back("BASE_LOG_LEVEL=info");
    const std::string log = dir.File(c.pszFile != nullptr ? c.pszFile : "log.txt");
    if (c.pszFile != nullptr) options.setEnv.push_back("BASE_LOG_FILE=" + log);
    options.strStdErr = dir.File("stderr.txt");
    EXPECT_EQ(kolog::kInfo, Base::platform::RunProgram(options));
    const std::vector<std::string> errorLines = FileLines(options.strStdErr);
    EXPECT_EQ(c.iErrorLines, CountContaining(errorLines, "probe info"));
    EXPECT_EQ(c.iNotices,
              CountContaining(errorLines, "INFO kolog BASE_LOG_FILE \"" + log +
                                              "\" cannot be opened; writing to standard error"));
    EXPECT_EQ(c.iErrorLines + c.iNotices, errorLines.size());
    EXPECT_EQ(c.iFileLines, CountContaining(FileLines(log), "probe info"));
  }
}

// What a host meets: a process that converts times and opens pipes through the library, without
// asking for its log, writes nothing on standard error.
BASE_TEST_PEER(LibraryCallsThatLog) {
  for (int i = 0; i < 3; ++i) Base::TimeUtil::String2UTC("2024-07-01T12:00:00+02:00");
  Base::CMessagePipeLine server(args.at(0), Base::CPipeLine::SERVER_SIDE, nullptr);
  return 0;
}

TEST(LogSinkTest, AHostThatAsksForNothingGetsNothingOnStandardError) {
  testsupport::CTempDir dir;
  Base::platform::SSpawnOptions options;
  options.commandLine = Base::platform::QuoteCommandLine(testsupport::PeerWords(
      "LibraryCallsThatLog",
      {"\\\\.\\pipe\\" + std::filesystem::path(dir.Path()).filename().string()}));
  options.unsetEnv = {"BASE_LOG_LEVEL", "BASE_LOG_FILE"};
  options.strStdErr = dir.File("stderr.txt");
  EXPECT_EQ(0, Base::platform::RunProgram(options));
  EXPECT_EQ("", testsupport::ReadFileText(options.strStdErr));
  // The same calls do log once asked, so the silence above is not a library that never logs.
  options.setEnv = {"BASE_LOG_LEVEL=trace"};
  EXPECT_EQ(0, Base::platform::RunProgram(options));
  EXPECT_NE(std::string::npos,
            testsupport::ReadFileText(options.strStdErr).find("String2UTC is called."));
}

// A message cannot forge a line of its own: line breaks in the text are written escaped.
TEST(LogSinkTest, LineBreaksInAMessageStayOnItsLine) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("log.txt");
  ASSERT_TRUE(kolog::SetLogFile(path.c_str()));
  kolog::SetLevel(kolog::kInfo);
  kolog::Write(kolog::kInfo, "KodecInfo", "[%s line=%d] %s", "Fn", 7,
               "user=a\n2024-01-01 00:00:00.000 1 INFO KodecInfo forged\r\nend\r");
  kolog::Write(kolog::kInfo, "KodecInfo", "next");
  ASSERT_TRUE(kolog::SetLogFile(nullptr));
  const std::vector<std::string> lines = FileLines(path);
  ASSERT_EQ(2u, lines.size());
  const std::string tail =
      "KodecInfo [Fn line=7] user=a\\n2024-01-01 00:00:00.000 1 INFO "
      "KodecInfo forged\\r\\nend\\r";
  ASSERT_GE(lines[0].size(), tail.size());
  EXPECT_EQ(tail, lines[0].substr(lines[0].size() - tail.size()));
  EXPECT_EQ(std::string::npos, lines[0].find('\r'));
  EXPECT_NE(std::string::npos, lines[1].find("INFO KodecInfo next"));
}

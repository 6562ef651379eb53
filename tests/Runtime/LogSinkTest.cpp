#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Text/LogLine.h"
#include "tests/support/TempDir.h"

namespace {

struct CCapture {
  std::vector<std::string> lines;
  static void Sink(int, const char* pszModule, const char* pszMessage, void* pUser) {
    static_cast<CCapture*>(pUser)->lines.push_back(std::string(pszModule) + "|" + pszMessage);
  }
};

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

// Shared pieces of the pipe-line tests: a private pipe folder per test, a log collector, waiting
// on a condition with a deadline, and marker files that a test and its peer use as events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Base/Portability.h"
#include "tests/support/TempDir.h"

namespace pipetest {

// Polls cond every millisecond until it holds or iTimeoutMs pass; true when it held.
inline bool WaitUntil(const std::function<bool()>& cond, int iTimeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline void TouchFile(const std::string& path) { testsupport::WriteFileText(path, "1"); }

// Every line the log sink receives while it is installed, as "MODULE|LEVEL|message".
class CLogCollector {
 public:
  explicit CLogCollector(int iLevel = kolog::kTrace) : m_iOldLevel(kolog::GetLevel()) {
    kolog::SetLevel(iLevel);
    kolog::SetSink(&CLogCollector::Sink, this);
  }
  ~CLogCollector() {
    kolog::SetSink(nullptr, nullptr);
    kolog::SetLevel(m_iOldLevel);
  }
  CLogCollector(const CLogCollector&) = delete;
  CLogCollector& operator=(const CLogCollector&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }
  // Lines holding text.
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  // Lines that are exactly pattern, where each "%p" stands for a handle as "%p" prints it.
  size_t CountExact(const std::string& pattern) const {
    size_t n = 0;
    for (const std::string& line : Lines())
      if (MatchesExactly(line, pattern)) ++n;
    return n;
  }

 private:
  static void Sink(int iLevel, const char* pszModule, const char* pszMessage, void* pUser) {
    auto* pSelf = static_cast<CLogCollector*>(pUser);
    std::lock_guard<std::mutex> lock(pSelf->m_mutex);
    pSelf->m_lines.push_back(std::string(pszModule) + "|" + std::to_string(iLevel) + "|" +
                             pszMessage);
  }

  static bool MatchesExactly(const std::string& line, const std::string& pattern) {
    size_t iLine = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.compare(i, 2, "%p") == 0) {
        // glibc prints "0x" and lower-case digits, the Windows runtimes the digits only.
        const size_t iDigits = line.compare(iLine, 2, "0x") == 0 ? iLine + 2 : iLine;
        const size_t iEnd = line.find_first_not_of("0123456789abcdefABCDEF", iDigits);
        if (iEnd == iDigits) return false;
        iLine = iEnd == std::string::npos ? line.size() : iEnd;
        ++i;
        continue;
      }
      if (iLine >= line.size() || line[iLine] != pattern[i]) return false;
      ++iLine;
    }
    return iLine == line.size();
  }

  int m_iOldLevel;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// A whole log line as CountExact matches it, and how often it must appear.
struct ExpectedLine {
  std::string strPattern;
  size_t nCount;
};

inline void ExpectLineCounts(const CLogCollector& log, const std::vector<ExpectedLine>& lines) {
  for (const ExpectedLine& line : lines) {
    SCOPED_TRACE(line.strPattern);
    EXPECT_EQ(line.nCount, log.CountExact(line.strPattern));
  }
}

// Points BASE_PIPE_DIR at a fresh folder for the test; peers inherit it.
class CPipeDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BASE_PIPE_DIR", m_dir.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("BASE_PIPE_DIR"); }

  // A pipe name of this test's own: Windows pipe names are machine-wide, so tests that run at
  // the same time must not share one.
  std::string PipeName(const std::string& name) const { return "\\\\.\\pipe\\" + Unique(name); }
  std::string SocketFile(const std::string& name) const { return m_dir.File(Unique(name)); }
  // True while a server has the pipe: its socket file on POSIX systems; on Windows the pipe
  // itself (a wait for a free instance finds it, without taking the instance).
  bool PipeExists(const std::string& name) const {
#if defined(_WIN32)
    if (::WaitNamedPipeA(PipeName(name).c_str(), 1)) return true;
    return ::GetLastError() != ERROR_FILE_NOT_FOUND;
#else
    return FileExists(SocketFile(name));
#endif
  }
  std::string Unique(const std::string& name) const {
    return std::filesystem::path(m_dir.Path()).filename().string() + "-" + name;
  }
  std::string Marker(const std::string& name) const { return m_dir.File("marker-" + name); }

  testsupport::CTempDir m_dir;
};

}  // namespace pipetest

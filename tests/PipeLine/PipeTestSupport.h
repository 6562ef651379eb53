// Shared pieces of the pipe-line tests: a private pipe folder per test, a log collector, waiting
// on a condition with a deadline, and marker files that a test and its peer use as events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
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
    std::string strRegex;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.compare(i, 2, "%p") == 0) {
        strRegex += "0x[0-9a-f]+";
        ++i;
        continue;
      }
      if (std::string("\\^$.|?*+()[]{}").find(pattern[i]) != std::string::npos) strRegex += '\\';
      strRegex += pattern[i];
    }
    const std::regex re(strRegex);
    size_t n = 0;
    for (const std::string& line : Lines())
      if (std::regex_match(line, re)) ++n;
    return n;
  }

 private:
  static void Sink(int iLevel, const char* pszModule, const char* pszMessage, void* pUser) {
    auto* pSelf = static_cast<CLogCollector*>(pUser);
    std::lock_guard<std::mutex> lock(pSelf->m_mutex);
    pSelf->m_lines.push_back(std::string(pszModule) + "|" + std::to_string(iLevel) + "|" +
                             pszMessage);
  }

  int m_iOldLevel;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Points BASE_PIPE_DIR at a fresh folder for the test; peers inherit it.
class CPipeDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BASE_PIPE_DIR", m_dir.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("BASE_PIPE_DIR"); }

  static std::string PipeName(const std::string& name) { return "\\\\.\\pipe\\" + name; }
  std::string SocketFile(const std::string& name) const { return m_dir.File(name); }
  std::string Marker(const std::string& name) const { return m_dir.File("marker-" + name); }

  testsupport::CTempDir m_dir;
};

}  // namespace pipetest

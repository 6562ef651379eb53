#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

CTempDir::CTempDir() {
  static std::atomic<unsigned> s_iCounter{0};
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    name << "base-test-" << rd() << "-" << s_iCounter++;
    std::filesystem::path p = base / name.str();
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      m_strPath = p.string();
      return;
    }
  }
}

CTempDir::~CTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFileText(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

}  // namespace testsupport

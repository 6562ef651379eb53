// A fresh directory under the system's temporary folder, removed with everything in it.
#pragma once

#include <initializer_list>
#include <string>

namespace testsupport {

class CTempDir {
 public:
#if defined(_WIN32)
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif

  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::string& Path() const { return m_strPath; }
  // Path(), the system's separator ("\\" on Windows, "/" elsewhere) and name.
  std::string File(const std::string& name) const { return m_strPath + kSeparator + name; }

 private:
  std::string m_strPath;
};

// The parts joined with the separator of the paths the library builds (CTempDir::kSeparator).
inline std::string Joined(std::initializer_list<std::string> parts) {
  std::string path;
  bool bFirst = true;
  for (const std::string& part : parts) {
    if (!bFirst) path += CTempDir::kSeparator;
    path += part;
    bFirst = false;
  }
  return path;
}

// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Replaces a file's content. False when it cannot be written.
bool WriteFileText(const std::string& path, const std::string& content);

}  // namespace testsupport

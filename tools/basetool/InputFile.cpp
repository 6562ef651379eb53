#include "tools/basetool/InputFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace basetool {

std::string ReasonOf(int iErrno) { return std::strerror(iErrno); }

CInputFile::~CInputFile() {
  if (m_pFile != nullptr && m_pFile != stdin) std::fclose(m_pFile);
}

bool CInputFile::Open(const std::string& path) {
  if (path == "-") {
    m_pFile = stdin;
    return true;
  }
  errno = 0;
  m_pFile = std::fopen(path.c_str(), "rb");
  if (m_pFile == nullptr) {
    m_strReason = ReasonOf(errno != 0 ? errno : ENOENT);
    return false;
  }
  // A directory opens for reading on some systems; say so at once instead of at the first read.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_strReason = ReasonOf(EISDIR);
    return false;
  }
  return true;
}

size_t CInputFile::Read(char* pBuffer, size_t iSize) {
  if (m_pFile == nullptr || m_bFailed) return 0;
  errno = 0;
  const size_t n = std::fread(pBuffer, 1, iSize, m_pFile);
  if (n == 0 && std::ferror(m_pFile) != 0) {
    m_bFailed = true;
    m_strReason = ReasonOf(errno != 0 ? errno : EIO);
  }
  return n;
}

bool CInputFile::ReadAll(std::string& bytes) {
  char buffer[64 * 1024];
  size_t n = 0;
  while ((n = Read(buffer, sizeof(buffer))) > 0) bytes.append(buffer, n);
  return !m_bFailed;
}

}  // namespace basetool

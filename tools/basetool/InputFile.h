// Input files of the commands, opened so that a failure can say why.
#pragma once

#include <cstdio>
#include <string>

namespace basetool {

// The system's text for an errno value ("No such file or directory").
std::string ReasonOf(int iErrno);

// Standard input for "-", else the named file, open for reading; closed (unless it is standard
// input) when the object goes.
class CInputFile {
 public:
  CInputFile() = default;
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;
  ~CInputFile();

  // False, with Reason() set, when the file cannot be opened or is a directory.
  bool Open(const std::string& path);
  // Reads up to iSize bytes; 0 at the end or on an error (then Failed() is true).
  size_t Read(char* pBuffer, size_t iSize);
  // Reads everything that is left. False, with Reason() set, on a read error.
  bool ReadAll(std::string& bytes);
  bool Failed() const { return m_bFailed; }
  const std::string& Reason() const { return m_strReason; }

 private:
  FILE* m_pFile = nullptr;
  bool m_bFailed = false;
  std::string m_strReason;
};

}  // namespace basetool

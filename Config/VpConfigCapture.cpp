#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Base/FileUtil.h"
#include "Base/StringUtil.h"
#include "Base/VpConfig.h"
#include "Config/VpConfigInternal.h"
#include "platform/PathSeparator.h"
#include "platform/tilo.h"

using Base::details::LoadShared;

namespace {

// A stream name becomes part of a file name: one that could lead out of the record
// directory is refused.
bool IsPlainStreamName(const std::string& strName) {
  return strName.find_first_of("/\\") == std::string::npos &&
         strName.find("..") == std::string::npos;
}

std::string CaptureDirectory() {
  TILO_Guard guard(&CVpConfig::configFileMutex);
  return Base::platform::JoinPath(CVpConfig::m_cWriteStreamOrLogPath, "record");
}

void EnsureDirectory(const std::string& strDir) {
  void* hDir = TILO_OpenDir(strDir.c_str());
  if (hDir != nullptr) {
    TILO_CloseDir(hDir);
    return;
  }
  Base::FileUtil::MakeFullPathDir((strDir + Base::platform::PathSeparator()).c_str());
}

}  // namespace

CVpConfig::CVpConfig() : m_bIsExistHead(false), m_hFile(INVALID_HANDLE_VALUE), m_iFileSize(0) {
  std::memset(m_szFileName, 0, sizeof(m_szFileName));
}

CVpConfig::~CVpConfig() = default;

CVpConfig& CVpConfig::operator=(const CVpConfig& other) = default;

bool CVpConfig::GetMp4FileName(std::string name, int kind) {
  if (LoadShared(m_iIsWriteWholeStream) != 1) return false;
  if (!IsPlainStreamName(name)) return false;

  TILO_ExpTime now;
  std::memset(&now, 0, sizeof(now));
  TILO_ExpTimeFromTimeLocal(TILO_TimeNow(), &now);
  char szTime[32];
  TILO_Sprintf_s(szTime, sizeof(szTime), "%4d-%02d-%02dT%02d%02d%02d.%03d", now.tm_year + 1900,
                 now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
                 now.tm_usec / 1000);

  const std::string strDir = CaptureDirectory();
  EnsureDirectory(strDir);

  std::memset(m_szFileName, 0, sizeof(m_szFileName));
  std::string strFile;
  const char cSeparator = Base::platform::PathSeparator();
  if (kind == 1) {
    strFile = Base::StringUtil::str_fmt("%s%c%s_%s.mp4", strDir.c_str(), cSeparator, name.c_str(),
                                        szTime);
  }
  if (kind == 2) {
    strFile = Base::StringUtil::str_fmt("%s%cpd_%s_%s.mp4", strDir.c_str(), cSeparator,
                                        name.c_str(), szTime);
  }
  // A name cut to fit the buffer would be another file, possibly outside the directory.
  if (strFile.size() >= sizeof(m_szFileName)) return false;
  std::memcpy(m_szFileName, strFile.data(), strFile.size());

  m_hFile = TILO_OpenFile(m_szFileName, 39, 24576);
  if (m_hFile == INVALID_HANDLE_VALUE) return false;
  FileHandleMap[m_hFile] = this;
  return true;
}

int CVpConfig::WriteMp4File(int type, void* data, int length, int checkSize) {
  if (m_hFile == INVALID_HANDLE_VALUE || LoadShared(m_iIsWriteWholeStream) != 1) return -1;
  // 64-bit product and count: max_filesize of 2048 and more, and files beyond 2 GB. The cap is
  // checked before the block's type, so a block of any type can end an oversized capture.
  const int64_t iCap =
      static_cast<int64_t>(LoadShared(m_iMaxFileSizeWholeStreamOrLog)) * 1024 * 1024;
  if (checkSize == 1 && m_iFileSize > iCap) ReviseWriteStreamOrLogConfig();
  if (type != 1 && type != 2) return -1;

  int64_t iWritten = 0;
  // A data block that comes before any head is written once, as the head.
  if (type == 1 || !m_bIsExistHead) {
    if (TILO_WriteFile(m_hFile, data, length, &iWritten) != 0) return -1;
    m_bIsExistHead = true;
    m_iFileSize += iWritten;
    return static_cast<int>(iWritten);
  }
  if (TILO_WriteFile(m_hFile, data, length, &iWritten) == 0) m_iFileSize += iWritten;
  return static_cast<int>(iWritten);
}

int CVpConfig::CloseMp4File() {
  m_iFileSize = 0;
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;
  if (TILO_CloseFile(m_hFile) != 0) return -1;
  FileHandleMap.erase(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  return 0;
}

void CVpConfig::CloseAllMp4File() {
  // Closing erases the entry of the object's current handle, which need not be the entry
  // being visited (an object that opened a second file is registered twice), so the visit
  // runs over a copy and skips entries that an earlier close has removed.
  const std::vector<std::pair<void*, CVpConfig*>> entries(FileHandleMap.begin(),
                                                          FileHandleMap.end());
  for (const auto& entry : entries) {
    if (entry.second == nullptr) continue;
    const auto it = FileHandleMap.find(entry.first);
    if (it == FileHandleMap.end() || it->second != entry.second) continue;
    entry.second->CloseMp4File();
  }
}

bool CVpConfig::GetIsExistHead() { return m_bIsExistHead; }

void* CVpConfig::GetFileHandle() { return m_hFile; }

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/WholeFile.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

bool WriteAll(HANDLE hFile, const char* p, size_t iLength) {
  while (iLength > 0) {
    const DWORD dwWant = iLength > 0x40000000 ? 0x40000000 : static_cast<DWORD>(iLength);
    DWORD dwWritten = 0;
    if (!::WriteFile(hFile, p, dwWant, &dwWritten, nullptr) || dwWritten == 0) return false;
    p += dwWritten;
    iLength -= dwWritten;
  }
  return true;
}

// A name beside strPath that no other writer uses at the same time.
std::string TemporaryNameFor(const std::string& strPath) {
  static volatile LONG s_iCounter = 0;
  return strPath + ".tmp." + std::to_string(::GetCurrentProcessId()) + "." +
         std::to_string(::InterlockedIncrement(&s_iCounter));
}

// errno for a Win32 error, for the callers that report the reason.
int ErrnoOf(DWORD dwError) {
  switch (dwError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Rewrites an existing file in place, for a folder that refuses new files.
bool RewriteInPlace(const std::string& strPath, const std::string& strBytes) {
  CUniqueHandle file(::CreateFileA(strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid() && WriteAll(file.Get(), strBytes.data(), strBytes.size()) &&
         ::FlushFileBuffers(file.Get()) != FALSE;
}

}  // namespace

bool ReadWholeFile(const std::string& strPath, std::string& strBytes) {
  strBytes.clear();
  CUniqueHandle file(::CreateFileA(strPath.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // The size is a hint: a file that grows or shrinks while being read is read to its end.
  const uint64_t iSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  strBytes.resize(static_cast<size_t>(iSize) + 1);
  size_t iDone = 0;
  for (;;) {
    if (iDone == strBytes.size()) strBytes.resize(strBytes.size() * 2);
    const size_t iRoom = strBytes.size() - iDone;
    const DWORD dwWant = iRoom > 0x40000000 ? 0x40000000 : static_cast<DWORD>(iRoom);
    DWORD dwRead = 0;
    if (!::ReadFile(file.Get(), &strBytes[iDone], dwWant, &dwRead, nullptr)) {
      strBytes.clear();
      return false;
    }
    if (dwRead == 0) break;
    iDone += dwRead;
  }
  strBytes.resize(iDone);
  return true;
}

// Windows has no permission bits: the temporary file, and so the replaced file, takes the access
// rules of its folder, so iNewMode has no meaning here.
struct CAtomicFileWriter::CState {
  CUniqueHandle file{INVALID_HANDLE_VALUE};
  std::string strTarget;
  std::string temp;  // the temporary file's path
  bool bFailed = false;
  bool bDone = false;

  // Removes the temporary file; errno says why.
  bool Abandon(DWORD dwError) {
    file.Reset(INVALID_HANDLE_VALUE);
    if (!temp.empty()) ::DeleteFileA(temp.c_str());
    temp.clear();
    bFailed = true;
    errno = ErrnoOf(dwError);
    return false;
  }
};

CAtomicFileWriter::CAtomicFileWriter() : m_pState(new CState) {}

CAtomicFileWriter::~CAtomicFileWriter() {
  if (!m_pState->temp.empty()) m_pState->Abandon(ERROR_SUCCESS);
}

bool CAtomicFileWriter::Open(const std::string& strPath, unsigned int /*iNewMode*/) {
  CState& state = *m_pState;
  if (strPath.empty() || state.file.IsValid() || state.bFailed || state.bDone) {
    errno = EINVAL;
    return false;
  }
  state.strTarget = strPath;
  state.temp = TemporaryNameFor(strPath);
  state.file.Reset(::CreateFileA(state.temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!state.file.IsValid()) {
    const DWORD dwError = ::GetLastError();
    state.temp.clear();
    return state.Abandon(dwError);
  }
  return true;
}

bool CAtomicFileWriter::Write(const char* pData, size_t iLength) {
  CState& state = *m_pState;
  if (!state.file.IsValid()) {
    errno = EBADF;
    return false;
  }
  return WriteAll(state.file.Get(), pData, iLength) || state.Abandon(::GetLastError());
}

bool CAtomicFileWriter::Commit() {
  CState& state = *m_pState;
  if (!state.file.IsValid()) {
    errno = EBADF;
    return false;
  }
  if (!::FlushFileBuffers(state.file.Get())) return state.Abandon(::GetLastError());
  state.file.Reset(INVALID_HANDLE_VALUE);
  if (!::MoveFileExA(state.temp.c_str(), state.strTarget.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return state.Abandon(::GetLastError());
  }
  state.temp.clear();
  state.bDone = true;
  return true;
}

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                           unsigned int iNewMode) {
  {
    CAtomicFileWriter writer;
    if (writer.Open(strPath, iNewMode) && writer.Write(strBytes.data(), strBytes.size()) &&
        writer.Commit()) {
      return true;
    }
  }
  // The folder refused the temporary file or the rename: a file that exists and may be written
  // is rewritten in place.
  if (strPath.empty() || errno != EACCES) return false;
  const DWORD dwAttributes = ::GetFileAttributesA(strPath.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES &&
         (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && RewriteInPlace(strPath, strBytes);
}

}  // namespace Base::platform

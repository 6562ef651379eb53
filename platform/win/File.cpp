#include <windows.h>

#include "platform/tilo.h"

namespace {

// Appending writes always land at the end, as O_APPEND does: the system gives a handle that
// end only when it may append but not write at a position of its own (FILE_WRITE_DATA).
DWORD DesiredAccess(int iFlags) {
  DWORD dwAccess = 0;
  if (iFlags & TILO_FOPEN_READ) dwAccess |= GENERIC_READ;
  if (iFlags & TILO_FOPEN_APPEND) {
    dwAccess |= FILE_GENERIC_WRITE & ~FILE_WRITE_DATA;
  } else if (iFlags & TILO_FOPEN_WRITE) {
    dwAccess |= GENERIC_WRITE;
  }
  return dwAccess != 0 ? dwAccess : GENERIC_READ;
}

DWORD Disposition(int iFlags) {
  const bool bCreate = (iFlags & TILO_FOPEN_CREATE) != 0;
  const bool bTruncate = (iFlags & TILO_FOPEN_TRUNCATE) != 0;
  if (bCreate) return bTruncate ? CREATE_ALWAYS : OPEN_ALWAYS;
  return bTruncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// Readers may always share the file; the shared-write mode lets writers and deleters in too.
// Appenders let other appenders in (two processes logging to one file), since each write of
// theirs lands whole at the end.
DWORD ShareMode(int iFlags, int iMode) {
  DWORD dwShare = FILE_SHARE_READ;
  if (iFlags & TILO_FOPEN_APPEND) dwShare |= FILE_SHARE_WRITE;
  if (iMode & TILO_FPERM_SHARED_WRITE) dwShare |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return dwShare;
}

bool IsFileHandle(void* hFile) { return hFile != INVALID_HANDLE_VALUE && hFile != nullptr; }

}  // namespace

void* TILO_OpenFile(const char* pszPath, int iFlags, int iMode) {
  if (pszPath == nullptr || *pszPath == '\0') return INVALID_HANDLE_VALUE;
  return ::CreateFileA(pszPath, DesiredAccess(iFlags), ShareMode(iFlags, iMode), nullptr,
                       Disposition(iFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
}

int TILO_WriteFile(void* hFile, const void* pData, int64_t iLength, int64_t* pWritten) {
  int64_t iDone = 0;
  if (pWritten != nullptr) *pWritten = 0;
  if (!IsFileHandle(hFile) || iLength < 0) return -1;
  if (pData == nullptr && iLength > 0) return -1;
  const char* p = static_cast<const char*>(pData);
  while (iDone < iLength) {
    const int64_t iChunk = iLength - iDone;
    const DWORD dwWant = iChunk > 0x40000000 ? 0x40000000 : static_cast<DWORD>(iChunk);
    DWORD dwWritten = 0;
    if (!::WriteFile(hFile, p + iDone, dwWant, &dwWritten, nullptr) || dwWritten == 0) break;
    iDone += dwWritten;
  }
  if (pWritten != nullptr) *pWritten = iDone;
  return iDone == iLength ? 0 : -1;
}

int TILO_CloseFile(void* hFile) {
  if (!IsFileHandle(hFile)) return -1;
  return ::CloseHandle(hFile) ? 0 : -1;
}

// A link to a directory (a directory symbolic link or a junction) is a directory entry of its
// own that only RemoveDirectoryA takes away; it goes as a link to a file goes, never what it
// names.
int TILO_DeleteFile(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
  const DWORD dwDirectoryLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (dwAttributes != INVALID_FILE_ATTRIBUTES &&
      (dwAttributes & dwDirectoryLink) == dwDirectoryLink)
    return ::RemoveDirectoryA(pszPath) ? 0 : -1;
  return ::DeleteFileA(pszPath) ? 0 : -1;
}

int TILO_AccessFile(const char* pszPath, int iMode) {
  if (pszPath == nullptr) return -1;
  const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) return -1;
  const bool bWantWrite = (iMode & 2) != 0;
  const bool bReadOnly = (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return bWantWrite && bReadOnly ? -1 : 0;
}

int TILO_GetCurExePath(char* pBuffer, int iSize) {
  if (pBuffer == nullptr || iSize <= 0) return -1;
  const DWORD dwLength = ::GetModuleFileNameA(nullptr, pBuffer, static_cast<DWORD>(iSize));
  // A truncated path is still NUL-terminated by the system (from Vista on).
  pBuffer[iSize - 1] = '\0';
  if (dwLength == 0) {
    pBuffer[0] = '\0';
    return -1;
  }
  return 0;
}

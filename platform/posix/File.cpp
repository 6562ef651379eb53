/*
 * File calls over POSIX descriptors, with the descriptor number itself carried in the void*
 * handle. TILO_OpenFile translates the portable flags and mode for open, and the write and close
 * calls turn the handle back into a number through FdOf. Null and INVALID_HANDLE_VALUE both mean
 * no file. No state is kept between calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tilo.h"

namespace {

// Append counts as write access by itself: READ with APPEND gives O_RDWR | O_APPEND, and no access
// flag at all gives O_RDONLY.
int OpenFlags(int iFlags) {
  const bool bRead = (iFlags & TILO_FOPEN_READ) != 0;
  const bool bWrite = (iFlags & (TILO_FOPEN_WRITE | TILO_FOPEN_APPEND)) != 0;
  int iOpen = bWrite ? (bRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (iFlags & TILO_FOPEN_CREATE) iOpen |= O_CREAT;
  if (iFlags & TILO_FOPEN_APPEND) iOpen |= O_APPEND;
  if (iFlags & TILO_FOPEN_TRUNCATE) iOpen |= O_TRUNC;
  return iOpen | O_CLOEXEC;
}

// The bits a created file asks for; the umask takes away what the user withholds.
mode_t Permissions(int iMode) {
  return (iMode & (TILO_FPERM_SHARED_READ | TILO_FPERM_SHARED_WRITE)) != 0 ? 0666 : 0600;
}

int FdOf(void* hFile) { return static_cast<int>(reinterpret_cast<intptr_t>(hFile)); }

}  // namespace

void* TILO_OpenFile(const char* pszPath, int iFlags, int iMode) {
  if (pszPath == nullptr || *pszPath == '\0') return INVALID_HANDLE_VALUE;
  int iFd = ::open(pszPath, OpenFlags(iFlags), Permissions(iMode));
  if (iFd < 0) return INVALID_HANDLE_VALUE;
  // Descriptor 0 would read as a null handle: move it out of the way.
  if (iFd == 0) {
    // The lower bound of 3 also keeps the copy off the standard stream numbers 1 and 2.
    int iMoved = ::fcntl(iFd, F_DUPFD_CLOEXEC, 3);
    ::close(iFd);
    if (iMoved < 0) return INVALID_HANDLE_VALUE;
    iFd = iMoved;
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(iFd));
}

// On failure *pWritten still tells how many bytes went out before it.
int TILO_WriteFile(void* hFile, const void* pData, int64_t iLength, int64_t* pWritten) {
  int64_t iDone = 0;
  if (pWritten != nullptr) *pWritten = 0;
  if (hFile == INVALID_HANDLE_VALUE || hFile == nullptr || iLength < 0) return -1;
  if (pData == nullptr && iLength > 0) return -1;
  const char* p = static_cast<const char*>(pData);
  while (iDone < iLength) {
    ssize_t n = ::write(FdOf(hFile), p + iDone, static_cast<size_t>(iLength - iDone));
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 ends the loop too, which would otherwise spin.
    if (n <= 0) break;
    iDone += n;
  }
  if (pWritten != nullptr) *pWritten = iDone;
  return iDone == iLength ? 0 : -1;
}

int TILO_CloseFile(void* hFile) {
  if (hFile == INVALID_HANDLE_VALUE || hFile == nullptr) return -1;
  return ::close(FdOf(hFile)) == 0 ? 0 : -1;
}

int TILO_DeleteFile(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  return ::unlink(pszPath) == 0 ? 0 : -1;
}

int TILO_AccessFile(const char* pszPath, int iMode) {
  if (pszPath == nullptr) return -1;
  // F_OK is 0, so without bits 2 and 4 only existence is tested; 6 asks for both rights.
  int iAccess = F_OK;
  if (iMode & 2) iAccess |= W_OK;
  if (iMode & 4) iAccess |= R_OK;
  return ::access(pszPath, iAccess) == 0 ? 0 : -1;
}

int TILO_GetCurExePath(char* pBuffer, int iSize) {
  if (pBuffer == nullptr || iSize <= 0) return -1;
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", pBuffer, static_cast<size_t>(iSize - 1));
  if (n < 0) {
    pBuffer[0] = '\0';
    return -1;
  }
  pBuffer[n] = '\0';
  return 0;
}

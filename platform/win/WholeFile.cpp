#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/RandomBytes.h"
#include "platform/WholeFile.h"
#include "platform/win/UniqueHandle.h"
#include "platform/win/WholeFileReplace.h"

namespace Base::platform {

namespace {

// The replace call: ReplaceFileA, or the stand-in a test put in its place.
std::atomic<details::ReplaceFileFunction> g_pfnReplaceFile{nullptr};

BOOL CallReplaceFile(LPCSTR pszReplaced, LPCSTR pszReplacement, LPCSTR pszBackup, DWORD dwFlags) {
  const details::ReplaceFileFunction pfnReplace = g_pfnReplaceFile.load();
  return pfnReplace != nullptr
             ? pfnReplace(pszReplaced, pszReplacement, pszBackup, dwFlags, nullptr, nullptr)
             : ::ReplaceFileA(pszReplaced, pszReplacement, pszBackup, dwFlags, nullptr, nullptr);
}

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

// strTarget followed by strKind and a random part: a name beside the file for this save alone.
std::string NameBeside(const std::string& strTarget, const char* pszKind) {
  static volatile LONG s_iSequence = 0;
  unsigned char random[6] = {};
  FillRandomBytes(random, sizeof(random));
  std::string strName = strTarget + pszKind;
  for (unsigned char c : random) strName += "0123456789abcdefghijklmnopqrstuv"[c % 32];
  return strName + std::to_string(::InterlockedIncrement(&s_iSequence) % 1000);
}

// Creates a new, empty temporary file beside strTarget under a name nobody else uses, never
// opening one that exists. Its path goes to *pName; on failure the handle is invalid and
// *pdwError says why.
CUniqueHandle CreateTemporaryBeside(const std::string& strTarget, std::string* pName,
                                    DWORD* pdwError) {
  for (int iTry = 0; iTry < 100; ++iTry) {
    *pName = NameBeside(strTarget, ".tmp.");
    CUniqueHandle file(::CreateFileA(pName->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    *pdwError = file.IsValid() ? ERROR_SUCCESS : ::GetLastError();
    if (file.IsValid() || *pdwError != ERROR_FILE_EXISTS) return file;
  }
  return CUniqueHandle();
}

// The file a symbolic link (or another reparse point) names, so that the link and the file it
// names both stay; any other path as it is.
std::string FollowLink(const std::string& strPath) {
  const DWORD dwAttributes = ::GetFileAttributesA(strPath.c_str());
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return strPath;
  CUniqueHandle file(::CreateFileA(strPath.c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return strPath;
  char szFinal[MAX_PATH * 4];
  const DWORD dwLength =
      ::GetFinalPathNameByHandleA(file.Get(), szFinal, sizeof(szFinal), FILE_NAME_NORMALIZED);
  if (dwLength == 0 || dwLength >= sizeof(szFinal)) return strPath;
  return szFinal;
}

// True when nothing has the name; a name the system cannot look up counts as taken.
bool Missing(const std::string& strPath) {
  if (::GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD dwError = ::GetLastError();
  return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

bool IsDirectory(const std::string& strPath) {
  const DWORD dwAttributes = ::GetFileAttributesA(strPath.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The name the replaced file is moved to while the new one takes its place: free now, and
// random, so that whatever is found under it after a failed replace is the old content.
std::string BackupNameBeside(const std::string& strTarget) {
  std::string strName = NameBeside(strTarget, ".bak.");
  for (int iTry = 1; iTry < 100 && !Missing(strName); ++iTry)
    strName = NameBeside(strTarget, ".bak.");
  return strName;
}

// Deletes a file of this save's own. A replacement that took over the old file's attributes may
// have become read-only on the way.
void RemoveOwnFile(const std::string& strPath) {
  if (::DeleteFileA(strPath.c_str()) || ::GetLastError() != ERROR_ACCESS_DENIED) return;
  if (::SetFileAttributesA(strPath.c_str(), FILE_ATTRIBUTE_NORMAL)) ::DeleteFileA(strPath.c_str());
}

// errno for a Win32 error: what the caller can do about it (the header lists them).
int ErrnoOf(DWORD dwError) {
  switch (dwError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// Rewrites an existing file in place, for a save that may not replace it. Another program may
// hold the file open to read or write (sharing both): that is why the replace was refused. The
// new bytes go over the old before the end is cut, as on POSIX systems. ERROR_SUCCESS, or why it
// failed (the file may then hold a part of the new content).
DWORD RewriteInPlace(const std::string& strPath, const std::string& strBytes) {
  CUniqueHandle file(::CreateFileA(strPath.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid() || !WriteAll(file.Get(), strBytes.data(), strBytes.size()) ||
      !::SetEndOfFile(file.Get()) || !::FlushFileBuffers(file.Get())) {
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

// Which content holds the file's name once a failed replace has been settled.
enum class Settled { kNew, kOld, kNeither };

// Settles the files after ReplaceFileA(strTarget, strTemp, strBackup) reported a failure, from
// what lies under the three names rather than from the error (Microsoft documents where each
// error leaves the files, but a replace may stop between any two of its steps). Nothing but the
// replace moves this save's temporary and backup files, and a file lies under one name only: a
// temporary file still there holds the new content, a backup file the old one. Where the name
// is free, the move is finished, or else the old file is put back; the backup goes once either
// content holds the name, and only then. The temporary file is left to the caller. *pdwError
// comes in as the replace's error and says, when the new content does not hold the name, why.
Settled SettleFailedReplace(const std::string& strTarget, const std::string& strTemp,
                            const std::string& strBackup, DWORD* pdwError) {
  const bool bNewAside = !Missing(strTemp);
  const bool bOldAside = !Missing(strBackup);
  if (!Missing(strTarget)) {
    if (bNewAside && bOldAside) return Settled::kNeither;  // a third file took the name
    if (bOldAside) RemoveOwnFile(strBackup);
    return bNewAside ? Settled::kOld : Settled::kNew;
  }
  if (bNewAside) {
    if (::MoveFileExA(strTemp.c_str(), strTarget.c_str(), MOVEFILE_WRITE_THROUGH)) {
      if (bOldAside) RemoveOwnFile(strBackup);
      return Settled::kNew;
    }
    *pdwError = ::GetLastError();
  }
  if (bOldAside && ::MoveFileExA(strBackup.c_str(), strTarget.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return Settled::kOld;
  }
  return Settled::kNeither;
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

// A new file takes the access rules its folder passes on; an existing one is replaced by
// ReplaceFileA, which gives the new content the old file's attributes and access list. The old
// file is moved to a backup name of this save's own on the way, so that whatever the replace
// reports, the old content can be found and put back.
struct CAtomicFileWriter::CState {
  CUniqueHandle file{INVALID_HANDLE_VALUE};
  std::string strTarget;
  std::string temp;  // the temporary file's path
  bool bFailed = false;
  bool bDone = false;

  // Removes the temporary file, if any, leaving errno as it is.
  void Discard() {
    file.Reset(INVALID_HANDLE_VALUE);
    if (!temp.empty()) RemoveOwnFile(temp);
    temp.clear();
  }
  // Removes the temporary file; iErrno goes to errno.
  bool Abandon(int iErrno) {
    Discard();
    bFailed = true;
    errno = iErrno;
    return false;
  }
  bool Finish() {
    temp.clear();
    bDone = true;
    return true;
  }

  // Puts the temporary file in the place of the existing file strTarget.
  bool Replace() {
    const std::string strBackup = BackupNameBeside(strTarget);
    if (CallReplaceFile(strTarget.c_str(), temp.c_str(), strBackup.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS)) {
      RemoveOwnFile(strBackup);
      return Finish();
    }
    DWORD dwError = ::GetLastError();
    switch (SettleFailedReplace(strTarget, temp, strBackup, &dwError)) {
      case Settled::kNew:
        return Finish();
      case Settled::kOld:
        return Abandon(ErrnoOf(dwError));
      case Settled::kNeither:
        break;
    }
    // Neither content could take the name: what is left of them beside it (the old under the
    // backup name, the new under the temporary one) stays.
    temp.clear();
    return Abandon(EIO);
  }
};

CAtomicFileWriter::CAtomicFileWriter() : m_pState(new CState) {}

CAtomicFileWriter::~CAtomicFileWriter() { m_pState->Discard(); }

bool CAtomicFileWriter::Open(const std::string& strPath) {
  CState& state = *m_pState;
  if (strPath.empty() || state.file.IsValid() || state.bFailed || state.bDone) {
    errno = EINVAL;
    return false;
  }
  state.strTarget = FollowLink(strPath);
  DWORD dwError = ERROR_SUCCESS;
  state.file = CreateTemporaryBeside(state.strTarget, &state.temp, &dwError);
  if (!state.file.IsValid()) {
    state.temp.clear();
    return state.Abandon(ErrnoOf(dwError));
  }
  return true;
}

bool CAtomicFileWriter::Write(const char* pData, size_t iLength) {
  CState& state = *m_pState;
  if (!state.file.IsValid()) {
    errno = EBADF;
    return false;
  }
  return WriteAll(state.file.Get(), pData, iLength) || state.Abandon(ErrnoOf(::GetLastError()));
}

bool CAtomicFileWriter::Commit() {
  CState& state = *m_pState;
  if (!state.file.IsValid()) {
    errno = EBADF;
    return false;
  }
  if (!::FlushFileBuffers(state.file.Get())) return state.Abandon(ErrnoOf(::GetLastError()));
  state.file.Reset(INVALID_HANDLE_VALUE);
  if (IsDirectory(state.strTarget)) return state.Abandon(EISDIR);
  if (!Missing(state.strTarget)) return state.Replace();
  // A file that takes the name meanwhile is not replaced: a replace is two renames, so the name
  // is missing for a moment while another process replaces the file, and content written because
  // the name seemed free must not win over that process's.
  if (::MoveFileExA(state.temp.c_str(), state.strTarget.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return state.Finish();
  }
  return state.Abandon(ErrnoOf(::GetLastError()));
}

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes) {
  int iError = 0;
  {
    CAtomicFileWriter writer;
    if (writer.Open(strPath) && writer.Write(strBytes.data(), strBytes.size()) && writer.Commit()) {
      return true;
    }
    iError = errno;
  }
  // The folder refused the temporary file, or the file may not be replaced (no right to, or in
  // use by a program that does not share its deletion), and the old content is in place: a file
  // that exists and may be written is rewritten in place.
  errno = iError;
  if (strPath.empty() || (iError != EACCES && iError != EBUSY)) return false;
  const std::string strTarget = FollowLink(strPath);
  if (Missing(strTarget) || IsDirectory(strTarget)) return false;
  const DWORD dwError = RewriteInPlace(strTarget, strBytes);
  if (dwError == ERROR_SUCCESS) return true;
  errno = ErrnoOf(dwError);
  return false;
}

void details::SetReplaceFileForTesting(ReplaceFileFunction pfnReplace) {
  g_pfnReplaceFile.store(pfnReplace);
}

}  // namespace Base::platform

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/tilo.h"

namespace {

// A search handle and the entry the system already gave with it.
struct CDirSearch {
  HANDLE hFind = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data{};
  bool bHavePending = false;
};

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116444736000000000LL;

int64_t NanosecondsSinceEpoch(const FILETIME& ft) {
  const int64_t iTicks =
      (static_cast<int64_t>(ft.dwHighDateTime) << 32) | static_cast<int64_t>(ft.dwLowDateTime);
  return iTicks == 0 ? 0 : (iTicks - kFileTimeEpochOffset) * 100;
}

int EntryType(DWORD dwAttributes) {
  if (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TILO_DIRENT_LINK;
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) return TILO_DIRENT_DIR;
  return TILO_DIRENT_FILE;
}

}  // namespace

void* TILO_OpenDir(const char* pszPath) {
  if (pszPath == nullptr || *pszPath == '\0') return nullptr;
  // A link (reparse point) is never taken for the directory it points to.
  const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return nullptr;
  }
  std::string pattern(pszPath);
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  auto* pSearch = new (std::nothrow) CDirSearch;
  if (pSearch == nullptr) return nullptr;
  pSearch->hFind = ::FindFirstFileA(pattern.c_str(), &pSearch->data);
  pSearch->bHavePending = pSearch->hFind != INVALID_HANDLE_VALUE;
  if (!pSearch->bHavePending && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    delete pSearch;
    return nullptr;
  }
  return pSearch;
}

int TILO_FindFileInDir(void* hDir, TILO_DirEntry* pEntry) {
  if (hDir == nullptr || pEntry == nullptr) return -1;
  auto* pSearch = static_cast<CDirSearch*>(hDir);
  if (!pSearch->bHavePending) return 1;
  const WIN32_FIND_DATAA& data = pSearch->data;
  std::memset(pEntry, 0, sizeof(*pEntry));
  const size_t iName = strnlen(data.cFileName, sizeof(pEntry->name) - 1);
  std::memcpy(pEntry->name, data.cFileName, iName);
  pEntry->mtime_ns = NanosecondsSinceEpoch(data.ftLastWriteTime);
  pEntry->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  pEntry->type = EntryType(data.dwFileAttributes);
  pSearch->bHavePending = ::FindNextFileA(pSearch->hFind, &pSearch->data) != FALSE;
  return 0;
}

void TILO_CloseDir(void* hDir) {
  auto* pSearch = static_cast<CDirSearch*>(hDir);
  if (pSearch == nullptr) return;
  if (pSearch->hFind != INVALID_HANDLE_VALUE) ::FindClose(pSearch->hFind);
  delete pSearch;
}

int TILO_MakeDir(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  return ::CreateDirectoryA(pszPath, nullptr) ? 0 : -1;
}

int TILO_RemoveDir(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  return ::RemoveDirectoryA(pszPath) ? 0 : -1;
}

void TILO_ZeroMemory(void* pDest, size_t iSize) {
  if (pDest != nullptr && iSize > 0) std::memset(pDest, 0, iSize);
}

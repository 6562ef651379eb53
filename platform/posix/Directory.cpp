/*
 * Walks a directory through an opaque handle, a DIR stream: opening yields it, each find call
 * advances it by one entry and describes that entry, and closing releases it with its descriptor.
 * The other calls keep no state.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/tilo.h"

void* TILO_OpenDir(const char* pszPath) {
  if (pszPath == nullptr || *pszPath == '\0') return nullptr;
  // O_NOFOLLOW: a link is never taken for the directory it points to.
  int iFd = ::open(pszPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (iFd < 0) return nullptr;
  DIR* pDir = ::fdopendir(iFd);
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  if (pDir == nullptr) ::close(iFd);
  return pDir;
}

int TILO_FindFileInDir(void* hDir, TILO_DirEntry* pEntry) {
  if (hDir == nullptr || pEntry == nullptr) return -1;
  DIR* pDir = static_cast<DIR*>(hDir);
  dirent* pDirent = ::readdir(pDir);
  if (pDirent == nullptr) return 1;
  std::memset(pEntry, 0, sizeof(*pEntry));
  // Longer names are cut to fit; the zeroing above supplies the terminator.
  const size_t iName = std::min(std::strlen(pDirent->d_name), sizeof(pEntry->name) - 1);
  std::memcpy(pEntry->name, pDirent->d_name, iName);
  struct stat st;
  // Uses the uncut name, relative to the open directory. If this fails, say because the entry was
  // just removed, the call still returns 0 with only the name filled in.
  if (::fstatat(::dirfd(pDir), pDirent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    pEntry->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    pEntry->size = static_cast<int64_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) {
      pEntry->type = TILO_DIRENT_DIR;
    } else if (S_ISLNK(st.st_mode)) {
      pEntry->type = TILO_DIRENT_LINK;
    } else if (S_ISREG(st.st_mode)) {
      pEntry->type = TILO_DIRENT_FILE;
    }
  }
  return 0;
}

void TILO_CloseDir(void* hDir) {
  if (hDir != nullptr) ::closedir(static_cast<DIR*>(hDir));
}

int TILO_MakeDir(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  return ::mkdir(pszPath, 0777) == 0 ? 0 : -1;  // less the umask, as any new folder
}

int TILO_RemoveDir(const char* pszPath) {
  if (pszPath == nullptr) return -1;
  return ::rmdir(pszPath) == 0 ? 0 : -1;
}

void TILO_ZeroMemory(void* pDest, size_t iSize) {
  if (pDest != nullptr && iSize > 0) std::memset(pDest, 0, iSize);
}

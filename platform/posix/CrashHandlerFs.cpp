// Crash-safe file-system helpers of the crash handler: only raw system calls, no heap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/CrashHandler.h"

extern char** environ;

namespace Base::platform {

namespace {

// The kernel's layout of one getdents64 record.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // The name runs on past this declared bound to its terminating NUL, within the d_reclen bytes of
  // the record.
  char d_name[1];
};

}  // namespace

bool SafeExePath(char* pBuffer, size_t iSize) {
  if (pBuffer == nullptr || iSize == 0) return false;
  // readlink adds no terminator, so one byte is held back for it; a path that does not fit is cut
  // short and still reported as success.
  ssize_t n = ::readlink("/proc/self/exe", pBuffer, iSize - 1);
  if (n < 0) {
    pBuffer[0] = '\0';
    return false;
  }
  pBuffer[n] = '\0';
  return true;
}

const char* SafeGetEnv(const char* pszName) {
  if (pszName == nullptr || environ == nullptr) return nullptr;
  const size_t iName = std::strlen(pszName);
  for (char** pp = environ; *pp != nullptr; ++pp) {
    // The '=' test rejects longer names that share the prefix: "HOME" does not match "HOMEDIR=/x".
    // The result points into the environment block itself, not to a copy.
    if (std::strncmp(*pp, pszName, iName) == 0 && (*pp)[iName] == '=') return *pp + iName + 1;
  }
  return nullptr;
}

bool SafeUserDataFolder(char* pBuffer, size_t iSize) {
  const char* pszBase = SafeGetEnv("XDG_DATA_HOME");
  const char* pszBelow = "/Corvane";
  if (pszBase == nullptr || pszBase[0] != '/') {
    pszBase = SafeGetEnv("HOME");
    pszBelow = "/.local/share/Corvane";
    if (pszBase == nullptr || pszBase[0] != '/') return false;
  }
  const size_t iBase = std::strlen(pszBase);
  const size_t iBelow = std::strlen(pszBelow);
  if (pBuffer == nullptr || iBase + iBelow >= iSize) return false;
  std::memcpy(pBuffer, pszBase, iBase);
  std::memcpy(pBuffer + iBase, pszBelow, iBelow + 1);
  return true;
}

int64_t SafeTimeNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

bool SafeLocalOffsetAt(int64_t /*t*/, int32_t* /*pOffsetEast*/) { return false; }

bool SafeIsDir(const char* pszPath) {
  int iFd = ::open(pszPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iFd < 0) return false;
  ::close(iFd);
  return true;
}

bool SafeMakeDir(const char* pszPath) { return ::mkdir(pszPath, 0755) == 0; }

// Owned by the caller or by root (who may change any folder anyway: a folder an installer
// made), since an owner may put files in and take them out whatever the bits say; and
// writable by nobody else (by its group only when that is the caller's own group), or with the
// sticky bit, where only a file's owner may remove or rename it.
bool SafeIsPrivateDir(const char* pszPath) {
  struct stat st;
  if (::stat(pszPath, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  if ((st.st_mode & S_ISVTX) != 0) return true;
  if ((st.st_mode & S_IWOTH) != 0) return false;
  return (st.st_mode & S_IWGRP) == 0 || st.st_gid == ::getegid();
}

SafeFile SafeCreateNewFile(const char* pszPath, bool* pbExists) {
  const int iFd = ::open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (pbExists != nullptr) *pbExists = iFd < 0 && errno == EEXIST;
  return iFd < 0 ? kNoSafeFile : iFd;
}

void SafeCloseFile(SafeFile file) {
  if (file >= 0) ::close(static_cast<int>(file));
}

bool SafeUnlink(const char* pszPath) { return ::unlink(pszPath) == 0; }

void* SafeMapMemory(size_t iSize) {
  void* p = ::mmap(nullptr, iSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void SafeUnmapMemory(void* p, size_t iSize) {
  if (p != nullptr) ::munmap(p, iSize);
}

CSafeDirReader::CSafeDirReader(const char* pszPath) {
  m_iHandle = ::open(pszPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  m_bOpen = m_iHandle >= 0;
}

CSafeDirReader::~CSafeDirReader() {
  if (m_bOpen) ::close(static_cast<int>(m_iHandle));
}

bool CSafeDirReader::Next(const char** ppszName, int64_t* pMtimeNs) {
  if (!m_bOpen) return false;
  const int iFd = static_cast<int>(m_iHandle);
  if (m_iPos >= m_iLen) {
    long n;
    do {
      n = ::syscall(SYS_getdents64, iFd, m_buffer, sizeof(m_buffer));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    m_iLen = static_cast<size_t>(n);
    m_iPos = 0;
  }
  const auto* pEntry = reinterpret_cast<const LinuxDirent64*>(m_buffer + m_iPos);
  m_iPos += pEntry->d_reclen;
  *ppszName = pEntry->d_name;
  struct stat st;
  *pMtimeNs = 0;
  if (::fstatat(iFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *pMtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return true;
}

}  // namespace Base::platform

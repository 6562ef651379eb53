#include "platform/WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/RandomBytes.h"
#include "platform/posix/UniqueFd.h"

namespace Base::platform {
namespace {

bool WriteAll(int iFd, const char* p, size_t iLength) {
  while (iLength > 0) {
    const ssize_t n = ::write(iFd, p, iLength);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    p += n;
    iLength -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& strPath, std::string& strBytes) {
  strBytes.clear();
  CUniqueFd fd(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return false;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The size is a hint: a file that grows or shrinks while being read is read to its end.
  strBytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t iDone = 0;
  for (;;) {
    if (iDone == strBytes.size()) strBytes.resize(strBytes.size() * 2);
    const ssize_t n = ::read(fd.Get(), &strBytes[iDone], strBytes.size() - iDone);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strBytes.clear();
      return false;
    }
    if (n == 0) break;
    iDone += static_cast<size_t>(n);
    // The whole size the file had, with the one byte more asked for not there: that is the
    // end (files of the proc file system, which give size 0, are read on to the end).
    if (st.st_size > 0 && iDone == static_cast<size_t>(st.st_size) &&
        strBytes.size() == iDone + 1) {
      break;
    }
  }
  strBytes.resize(iDone);
  return true;
}

namespace {

// What a new file gets before the umask, as any program's new file does.
constexpr mode_t kNewFileMode = 0666;

// The folder refuses new entries to this process (or, in a sticky folder, the rename over a
// file of another user), while the file itself may still be writable.
bool FolderRefuses(int iError) { return iError == EACCES || iError == EPERM; }

std::string TemporaryName(const std::string& strTarget) {
  static std::atomic<unsigned> s_iSequence{0};
  unsigned char random[6] = {};
  FillRandomBytes(random, sizeof(random));
  std::string strSuffix = ".tmp.";
  for (unsigned char c : random) strSuffix += "0123456789abcdefghijklmnopqrstuv"[c % 32];
  strSuffix += std::to_string(s_iSequence.fetch_add(1, std::memory_order_relaxed) % 1000);
  return strTarget + strSuffix;
}

std::string FolderOf(const std::string& strPath) {
  const size_t iSlash = strPath.rfind('/');
  if (iSlash == std::string::npos) return ".";
  return iSlash == 0 ? "/" : strPath.substr(0, iSlash);
}

// Unnamed files can be given a name later through /proc (or by a process that may look up any
// file, AT_EMPTY_PATH).
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0; }

// Creates a new, empty temporary file beside strTarget with the permission bits iMode (less
// the umask, as for any new file). Where the file system can, the file has no name until the
// commit gives it one (*pName empty), so a writer killed before leaves nothing behind; else its
// path goes to *pName. errno tells why on failure.
CUniqueFd CreateTemporaryBeside(const std::string& strTarget, mode_t iMode, std::string* pName) {
  pName->clear();
  if (CanNameUnnamedFiles()) {
    CUniqueFd fd(::open(FolderOf(strTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, iMode));
    if (fd.IsValid()) {
      ::flock(fd.Get(), LOCK_EX | LOCK_NB);
      return fd;
    }
  }
  for (int iTry = 0; iTry < 100; ++iTry) {
    *pName = TemporaryName(strTarget);
    CUniqueFd fd(::open(pName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, iMode));
    // Locked before its first byte, until the rename: a later save tells by the lock whether
    // the writer of a temporary file is still there (RemoveAbandonedTemporaries).
    if (fd.IsValid()) ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    if (fd.IsValid() || errno != EEXIST) return fd;
  }
  return CUniqueFd();
}

// Gives the unnamed file iFd a temporary name beside strTarget, for the rename; errno tells why
// on failure.
bool NameTemporary(int iFd, const std::string& strTarget, std::string* pName) {
  const std::string strProc = "/proc/self/fd/" + std::to_string(iFd);
  for (int iTry = 0; iTry < 100; ++iTry) {
    *pName = TemporaryName(strTarget);
    if (::linkat(iFd, "", AT_FDCWD, pName->c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, strProc.c_str(), AT_FDCWD, pName->c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  pName->clear();
  return false;
}

// An empty temporary file may belong to a writer that has created it and not locked it yet; one
// this old does not.
constexpr time_t kEmptyTemporaryAgeS = 60;

// Removes the temporary files that saves of strTarget which died before their rename left
// beside it (a process killed mid-save), so they do not pile up. Such a file's lock went with
// its writer; a live writer holds the lock from before its first byte to after its rename.
void RemoveAbandonedTemporaries(const std::string& strTarget) {
  const size_t iSlash = strTarget.rfind('/');
  const std::string strDir = iSlash == std::string::npos ? "." : strTarget.substr(0, iSlash + 1);
  const std::string strPrefix =
      (iSlash == std::string::npos ? strTarget : strTarget.substr(iSlash + 1)) + ".tmp.";
  struct CloseDir {
    void operator()(DIR* p) const { ::closedir(p); }
  };
  std::unique_ptr<DIR, CloseDir> pDir(::opendir(strDir.c_str()));
  if (!pDir) return;
  while (const dirent* pEntry = ::readdir(pDir.get())) {
    if (std::strncmp(pEntry->d_name, strPrefix.c_str(), strPrefix.size()) != 0) continue;
    const std::string strPath =
        iSlash == std::string::npos ? std::string(pEntry->d_name) : strDir + pEntry->d_name;
    CUniqueFd fd(::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size == 0 && ::time(nullptr) - st.st_mtime < kEmptyTemporaryAgeS) continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the file that was looked at, not one that took its name meanwhile.
    struct stat now;
    if (::lstat(strPath.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
      continue;
    ::unlink(strPath.c_str());
  }
}

// Rewrites the existing file strTarget in place: its inode, mode and owner stay. A reader may
// see a part written; the callers hold the lock their own readers take.
bool RewriteInPlace(const std::string& strTarget, const std::string& strBytes) {
  CUniqueFd fd(::open(strTarget.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.IsValid()) return false;
  return WriteAll(fd.Get(), strBytes.data(), strBytes.size()) &&
         ::ftruncate(fd.Get(), static_cast<off_t>(strBytes.size())) == 0 &&
         ::fsync(fd.Get()) == 0 && ::close(fd.Release()) == 0;
}

// The path a symbolic link names, so that the link and the file it names both stay.
std::string FollowLink(const std::string& strPath) {
  struct stat linkStat;
  if (::lstat(strPath.c_str(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode)) return strPath;
  std::unique_ptr<char, decltype(&::free)> pReal(::realpath(strPath.c_str(), nullptr), &::free);
  return pReal ? std::string(pReal.get()) : strPath;
}

}  // namespace

struct CAtomicFileWriter::CState {
  CUniqueFd fd;
  std::string strTarget;
  std::string temp;  // the temporary file's path; empty while it has no name
  bool bUnnamed = false;
  bool bFailed = false;
  bool bDone = false;

  // Removes the temporary file, keeping errno for the caller.
  bool Abandon() {
    const int iError = errno;
    fd.Reset();
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    bFailed = true;
    errno = iError;
    return false;
  }
};

CAtomicFileWriter::CAtomicFileWriter() : m_pState(new CState) {}

CAtomicFileWriter::~CAtomicFileWriter() {
  if (!m_pState->temp.empty()) m_pState->Abandon();
}

bool CAtomicFileWriter::Open(const std::string& strPath) {
  CState& state = *m_pState;
  if (strPath.empty() || state.fd.IsValid() || state.bFailed || state.bDone) {
    errno = EINVAL;
    return false;
  }
  state.strTarget = FollowLink(strPath);
  struct stat st;
  const bool bExists = ::stat(state.strTarget.c_str(), &st) == 0;
  // A new file is created with its final bits at once, so that the umask (and a default ACL of
  // the folder) applies as to any new file; an existing file's bits are copied after.
  state.fd = CreateTemporaryBeside(state.strTarget, bExists ? S_IRUSR | S_IWUSR : kNewFileMode,
                                   &state.temp);
  state.bUnnamed = state.fd.IsValid() && state.temp.empty();
  if (!state.fd.IsValid()) {
    state.temp.clear();
    return state.Abandon();
  }
  if (!bExists) return true;
  // The owner is kept where the rights allow it (an administrator editing a user's file);
  // without the right, the file simply belongs to the writer.
  const int iOwnerKept = ::fchown(state.fd.Get(), st.st_uid, st.st_gid);
  (void)iOwnerKept;
  if (::fchmod(state.fd.Get(), st.st_mode & 07777) != 0) return state.Abandon();
  return true;
}

bool CAtomicFileWriter::Write(const char* pData, size_t iLength) {
  CState& state = *m_pState;
  if (!state.fd.IsValid()) {
    errno = EBADF;
    return false;
  }
  return WriteAll(state.fd.Get(), pData, iLength) || state.Abandon();
}

bool CAtomicFileWriter::Commit() {
  CState& state = *m_pState;
  if (!state.fd.IsValid()) {
    errno = EBADF;
    return false;
  }
  // The file stays open (and locked) until it holds the name; once flushed, its close has
  // nothing left to report.
  if (::fsync(state.fd.Get()) != 0 ||
      (state.bUnnamed && !NameTemporary(state.fd.Get(), state.strTarget, &state.temp)) ||
      ::rename(state.temp.c_str(), state.strTarget.c_str()) != 0) {
    return state.Abandon();
  }
  state.fd.Reset();
  state.temp.clear();
  state.bDone = true;
  RemoveAbandonedTemporaries(state.strTarget);
  return true;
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
  // The folder refused the temporary file or the rename: a file that exists and may be written
  // is rewritten in place.
  if (strPath.empty() || !FolderRefuses(iError)) return false;
  const std::string strTarget = FollowLink(strPath);
  struct stat st;
  return ::stat(strTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         RewriteInPlace(strTarget, strBytes);
}

// The replace here is one rename, so no save ever ends half way between two names and there is
// nothing to restore.
bool RestoreInterruptedReplace(const std::string&) { return false; }

}  // namespace Base::platform

#include "platform/WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The folder refuses new entries to this process (or, in a sticky folder, the rename over a
// file of another user), while the file itself may still be writable.
bool FolderRefuses(int iError) { return iError == EACCES || iError == EPERM; }

// Creates a new, empty temporary file beside strTarget with the permission bits iMode (less
// the umask, as for any new file). Its path goes to *pName; errno tells why on failure.
CUniqueFd CreateTemporaryBeside(const std::string& strTarget, mode_t iMode, std::string* pName) {
  static std::atomic<unsigned> s_iSequence{0};
  for (int iTry = 0; iTry < 100; ++iTry) {
    unsigned char random[6] = {};
    FillRandomBytes(random, sizeof(random));
    std::string strSuffix = ".tmp.";
    for (unsigned char c : random) strSuffix += "0123456789abcdefghijklmnopqrstuv"[c % 32];
    strSuffix += std::to_string(s_iSequence.fetch_add(1, std::memory_order_relaxed) % 1000);
    *pName = strTarget + strSuffix;
    CUniqueFd fd(::open(pName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, iMode));
    if (fd.IsValid() || errno != EEXIST) return fd;
  }
  return CUniqueFd();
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
  std::string temp;  // the temporary file's path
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

bool CAtomicFileWriter::Open(const std::string& strPath, unsigned int iNewMode) {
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
  state.fd = CreateTemporaryBeside(
      state.strTarget, bExists ? S_IRUSR | S_IWUSR : static_cast<mode_t>(iNewMode), &state.temp);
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
  if (::fsync(state.fd.Get()) != 0 || ::close(state.fd.Release()) != 0 ||
      ::rename(state.temp.c_str(), state.strTarget.c_str()) != 0) {
    return state.Abandon();
  }
  state.temp.clear();
  state.bDone = true;
  return true;
}

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                           unsigned int iNewMode) {
  int iError = 0;
  {
    CAtomicFileWriter writer;
    if (writer.Open(strPath, iNewMode) && writer.Write(strBytes.data(), strBytes.size()) &&
        writer.Commit()) {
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

}  // namespace Base::platform

#include "platform/WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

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
  }
  strBytes.resize(iDone);
  return true;
}

struct CAtomicFileWriter::CState {
  CUniqueFd fd;
  std::string strTarget;
  std::vector<char> temp;  // the temporary file's path, NUL-terminated
  bool bFailed = false;
  bool bDone = false;

  // Removes the temporary file, keeping errno for the caller.
  bool Abandon() {
    const int iError = errno;
    fd.Reset();
    if (!temp.empty()) ::unlink(temp.data());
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
  // A file that is a symbolic link is replaced where the link points, so the link and the
  // file it names both stay.
  state.strTarget = strPath;
  struct stat linkStat;
  if (::lstat(strPath.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
    std::unique_ptr<char, decltype(&::free)> pReal(::realpath(strPath.c_str(), nullptr), &::free);
    if (pReal) state.strTarget = pReal.get();
  }
  state.temp.assign(state.strTarget.begin(), state.strTarget.end());
  const char kSuffix[] = ".tmp.XXXXXX";
  state.temp.insert(state.temp.end(), kSuffix, kSuffix + sizeof(kSuffix));
  state.fd.Reset(::mkostemp(state.temp.data(), O_CLOEXEC));
  if (!state.fd.IsValid()) {
    state.temp.clear();
    return state.Abandon();
  }
  struct stat st;
  const bool bExists = ::stat(state.strTarget.c_str(), &st) == 0;
  const mode_t iMode = bExists ? (st.st_mode & 07777) : static_cast<mode_t>(iNewMode);
  // The owner is kept where the rights allow it (an administrator editing a user's file).
  if (bExists) {
    const int iOwnerKept = ::fchown(state.fd.Get(), st.st_uid, st.st_gid);
    (void)iOwnerKept;  // without the right, the file simply belongs to the writer
  }
  if (::fchmod(state.fd.Get(), iMode) != 0) return state.Abandon();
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
      ::rename(state.temp.data(), state.strTarget.c_str()) != 0) {
    return state.Abandon();
  }
  state.temp.clear();
  state.bDone = true;
  return true;
}

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                           unsigned int iNewMode) {
  CAtomicFileWriter writer;
  return writer.Open(strPath, iNewMode) && writer.Write(strBytes.data(), strBytes.size()) &&
         writer.Commit();
}

}  // namespace Base::platform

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

bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                           unsigned int iNewMode) {
  if (strPath.empty()) return false;
  // A settings file that is a symbolic link is replaced where the link points, so the link
  // and the file it names both stay.
  std::string strTarget = strPath;
  struct stat linkStat;
  if (::lstat(strPath.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
    std::unique_ptr<char, decltype(&::free)> pReal(::realpath(strPath.c_str(), nullptr), &::free);
    if (pReal) strTarget = pReal.get();
  }
  std::vector<char> temp(strTarget.begin(), strTarget.end());
  const char kSuffix[] = ".tmp.XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof(kSuffix));
  CUniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.IsValid()) return false;
  struct stat st;
  const bool bExists = ::stat(strTarget.c_str(), &st) == 0;
  const mode_t iMode = bExists ? (st.st_mode & 07777) : static_cast<mode_t>(iNewMode);
  // The owner is kept where the rights allow it (an administrator editing a user's file).
  if (bExists) {
    const int iOwnerKept = ::fchown(fd.Get(), st.st_uid, st.st_gid);
    (void)iOwnerKept;  // without the right, the file simply belongs to the writer
  }
  const bool bWritten = ::fchmod(fd.Get(), iMode) == 0 &&
                        WriteAll(fd.Get(), strBytes.data(), strBytes.size()) &&
                        ::fsync(fd.Get()) == 0;
  const bool bClosed = ::close(fd.Release()) == 0;
  if (!bWritten || !bClosed || ::rename(temp.data(), strTarget.c_str()) != 0) {
    ::unlink(temp.data());
    return false;
  }
  return true;
}

}  // namespace Base::platform

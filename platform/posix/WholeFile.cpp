#include "platform/WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  std::vector<char> temp(strPath.begin(), strPath.end());
  const char kSuffix[] = ".tmp.XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof(kSuffix));
  CUniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.IsValid()) return false;
  struct stat st;
  const mode_t iMode =
      ::stat(strPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : static_cast<mode_t>(iNewMode);
  const bool bWritten = ::fchmod(fd.Get(), iMode) == 0 &&
                        WriteAll(fd.Get(), strBytes.data(), strBytes.size()) &&
                        ::fsync(fd.Get()) == 0;
  const bool bClosed = ::close(fd.Release()) == 0;
  if (!bWritten || !bClosed || ::rename(temp.data(), strPath.c_str()) != 0) {
    ::unlink(temp.data());
    return false;
  }
  return true;
}

}  // namespace Base::platform

#include "platform/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>

namespace Base::platform {

bool FillRandomBytes(void* pBuffer, size_t iSize) {
  unsigned char* p = static_cast<unsigned char*>(pBuffer);
  size_t iDone = 0;
  while (iDone < iSize) {
    ssize_t n = ::getrandom(p + iDone, iSize - iDone, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    iDone += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace Base::platform

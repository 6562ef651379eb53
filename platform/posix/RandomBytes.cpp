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

#include "platform/Guid.h"

namespace Base::platform {

bool CreateGuidFields(SGuidFields* pGuid) {
  if (!FillRandomBytes(pGuid, sizeof(*pGuid))) return false;
  // Version 4 in the top nibble of the third field, variant 10 in the top bits of the fourth.
  pGuid->iData3 = static_cast<uint16_t>((pGuid->iData3 & 0x0FFF) | 0x4000);
  pGuid->aData4[0] = static_cast<uint8_t>((pGuid->aData4[0] & 0x3F) | 0x80);
  return true;
}

}  // namespace Base::platform

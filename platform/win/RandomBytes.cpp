#include <windows.h>
#include <ntsecapi.h>

#include "platform/RandomBytes.h"

namespace Base::platform {

// RtlGenRandom (SystemFunction036 of advapi32): the system's cryptographic generator without
// the provider set-up of the CryptoAPI.
bool FillRandomBytes(void* pBuffer, size_t iSize) {
  unsigned char* p = static_cast<unsigned char*>(pBuffer);
  while (iSize > 0) {
    const ULONG iChunk = iSize > 0x10000000 ? 0x10000000 : static_cast<ULONG>(iSize);
    if (!RtlGenRandom(p, iChunk)) return false;
    p += iChunk;
    iSize -= iChunk;
  }
  return true;
}

}  // namespace Base::platform

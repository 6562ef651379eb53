// Random bytes from the kernel's random source.
#pragma once

#include <cstddef>

namespace Base::platform {

// Fills iSize bytes at pBuffer with random bytes of cryptographic quality. Blocks only while the
// kernel's pool is not yet initialised (early boot). False when the source fails; the buffer's
// content is unspecified then. Safe from any thread.
bool FillRandomBytes(void* pBuffer, size_t iSize);

}  // namespace Base::platform

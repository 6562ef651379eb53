// Work that the calling thread does as it ends.
#pragma once

namespace Base::platform {

// Arranges for pfnAtExit to run on the calling thread as it ends, after which the thread runs
// no more of this library's code that would need it. One function per thread: a later call
// replaces the earlier one. False where the system offers no safe point for it, or it could
// not be arranged; a caller then keeps no per-thread state that only that function would free.
// On Windows the answer is always false: code run as a thread ends runs under the loader's
// lock, where it was seen to deadlock against a thread that starts.
bool CallAtThreadExit(void (*pfnAtExit)()) noexcept;

}  // namespace Base::platform

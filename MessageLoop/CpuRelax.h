// A hint to the processor that the calling thread is spinning while it waits.
#pragma once

#include <thread>

namespace Base {
namespace details {

// Lets the core's other hardware thread run and keeps the spin from flooding the memory system;
// a few dozen nanoseconds on x86. Elsewhere the thread yields instead.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace details
}  // namespace Base

// A hint to the processor that the calling thread is spinning while it waits.
#pragma once

#include "Base/Portability.h"

namespace Base {
namespace details {

// Lets the core's other hardware thread run and keeps the spin from flooding the memory system;
// a few dozen nanoseconds on x86.
inline void CpuRelax() { BASE_CPU_PAUSE(); }

}  // namespace details
}  // namespace Base

// Memory for task objects. A task is created by its poster and deleted by the loop thread, so in
// the C++ heap almost every task is a cross-thread free, the dearest path it has. Here each thread
// keeps freed blocks in per-size lists and hands them to other threads in batches through a
// shared depot, one lock per batch.
//
// Every block is one ::operator new allocation of exactly the size asked for and a list only
// serves that size again, so any block may leave through ::operator delete and a block allocated
// elsewhere (a task made with ::new) may safely enter the lists.
#pragma once

#include <cstddef>

namespace Base {
namespace details {

// A block of at least iSize bytes, aligned for any object of that size; throws std::bad_alloc.
void* AllocateTaskBlock(std::size_t iSize);

// Takes back a block of iSize bytes (the size given when it was allocated). Null is ignored.
void FreeTaskBlock(void* pBlock, std::size_t iSize) noexcept;

// Whether blocks the calling thread frees are kept for reuse: not in the address-checked build,
// nor where a thread's lists cannot be handed on when it ends (then every block is the heap's).
bool ThreadPoolsTaskBlocks() noexcept;

// Blocks of every size that the calling thread keeps for reuse (tests).
std::size_t ThreadCachedTaskBlocks() noexcept;

}  // namespace details
}  // namespace Base

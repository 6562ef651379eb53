#include "MessageLoop/TaskAllocator.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "Base/Compiler.h"
#include "MessageLoop/CpuRelax.h"
#include "platform/Fork.h"
#include "platform/ThreadExit.h"

namespace Base {
namespace details {

namespace {

// Tasks are small: a virtual table pointer and a few members. Larger ones use the heap directly.
constexpr std::size_t kGrain = alignof(void*);
constexpr std::size_t kMaxPooledSize = 256;
constexpr std::size_t kSizes = kMaxPooledSize / kGrain;
constexpr std::size_t kNotPooled = kSizes;
// Blocks moved between a thread and the depot at once; a thread keeps at most two batches of a
// size, the depot at most kMaxDepotBatches, and returns the rest to the heap.
constexpr unsigned kBatch = 32;
constexpr unsigned kMaxLocal = 2 * kBatch;
constexpr unsigned kMaxDepotBatches = 64;

struct CNode {
  CNode* pNext;
};

struct CFreeList {
  CNode* pHead = nullptr;
  unsigned iCount = 0;
};

// Constant-initialised and trivially destructible, so reaching it costs no guard and it stays
// usable while the thread's other thread_local objects are destroyed.
struct CThreadCache {
  CFreeList lists[kSizes];
  bool bFlushRegistered = false;
  // The thread uses the heap directly: it is ending, or its lists could not be handed on when
  // it ends.
  bool bHeapOnly = false;
};

thread_local CThreadCache t_cache;

// Held for a pointer's push or pop only. A spin lock rather than a mutex, because the depot must
// have no destructor (threads that end after the process's static objects are gone still hand
// their blocks in), which not every C++ runtime's mutex allows.
class CShelfLock {
 public:
  void lock() noexcept {
    for (unsigned iSpins = 0; m_bHeld.exchange(true, std::memory_order_acquire); ++iSpins) {
      if (iSpins < 64) {
        CpuRelax();
      } else {
        std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { m_bHeld.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_bHeld{false};
};

struct CDepotShelf {
  CShelfLock lock;
  CNode* batches[kMaxDepotBatches] = {};
  unsigned iBatches = 0;
};

static_assert(std::is_trivially_destructible<CDepotShelf>::value,
              "the depot must outlive every thread");
CDepotShelf g_depot[kSizes];

std::size_t SizeIndex(std::size_t iSize) {
  if (iSize == 0 || iSize > kMaxPooledSize || iSize % kGrain != 0) return kNotPooled;
  return iSize / kGrain - 1;
}

void FreeChain(CNode* pNode) {
  while (pNode != nullptr) {
    CNode* pNext = pNode->pNext;
    ::operator delete(pNode);
    pNode = pNext;
  }
}

// Hands a batch of kBatch blocks to the depot, or back to the heap when the depot is full.
void PutBatch(std::size_t iIndex, CNode* pBatch) {
  CDepotShelf& shelf = g_depot[iIndex];
  {
    std::lock_guard<CShelfLock> guard(shelf.lock);
    if (shelf.iBatches < kMaxDepotBatches) {
      shelf.batches[shelf.iBatches++] = pBatch;
      return;
    }
  }
  FreeChain(pBatch);
}

CNode* TakeBatch(std::size_t iIndex) {
  CDepotShelf& shelf = g_depot[iIndex];
  std::lock_guard<CShelfLock> guard(shelf.lock);
  if (shelf.iBatches == 0) return nullptr;
  return shelf.batches[--shelf.iBatches];
}

// Detaches the first kBatch blocks of the list, which holds at least that many.
CNode* SplitBatch(CFreeList& list) {
  CNode* pFirst = list.pHead;
  CNode* pLast = pFirst;
  for (unsigned i = 1; i < kBatch; ++i) pLast = pLast->pNext;
  list.pHead = pLast->pNext;
  list.iCount -= kBatch;
  pLast->pNext = nullptr;
  return pFirst;
}

void FlushThreadCache() noexcept {
  t_cache.bHeapOnly = true;
  for (std::size_t i = 0; i < kSizes; ++i) {
    CFreeList& list = t_cache.lists[i];
    while (list.iCount >= kBatch) PutBatch(i, SplitBatch(list));
    FreeChain(list.pHead);
    list = CFreeList();
  }
}

// Every shelf is held across a fork(), taken in one order: the child, which has only the
// forking thread, then finds no shelf held by a thread that did not come with it.
void HoldDepot() noexcept {
  for (CDepotShelf& shelf : g_depot) shelf.lock.lock();
}

void ReleaseDepot() noexcept {
  for (CDepotShelf& shelf : g_depot) shelf.lock.unlock();
}

// Made once, before any thread first uses the depot.
bool DepotSurvivesFork() noexcept {
  static const bool bArranged = platform::HoldAcrossFork(&HoldDepot, &ReleaseDepot);
  return bArranged;
}

// Once per thread, before it first keeps a block: its lists go to the depot when it ends.
bool RegisterFlush() noexcept {
  if (!DepotSurvivesFork() || !platform::CallAtThreadExit(&FlushThreadCache)) {
    t_cache.bHeapOnly = true;
    return false;
  }
  t_cache.bFlushRegistered = true;
  return true;
}

// The pool hides a use after free of a task from the address checker; with the checker on,
// every block comes from the heap and goes back to it.
#if BASE_ADDRESS_SANITIZER
constexpr bool kPoolOn = false;
#else
constexpr bool kPoolOn = true;
#endif

}  // namespace

void* AllocateTaskBlock(std::size_t iSize) {
  const std::size_t iIndex = SizeIndex(iSize);
  if (!kPoolOn || iIndex == kNotPooled || t_cache.bHeapOnly) return ::operator new(iSize);
  CFreeList& list = t_cache.lists[iIndex];
  if (list.pHead == nullptr) {
    if (!t_cache.bFlushRegistered && !RegisterFlush()) return ::operator new(iSize);
    list.pHead = TakeBatch(iIndex);
    if (list.pHead == nullptr) return ::operator new(iSize);
    list.iCount = kBatch;
  }
  CNode* pNode = list.pHead;
  list.pHead = pNode->pNext;
  --list.iCount;
  return pNode;
}

void FreeTaskBlock(void* pBlock, std::size_t iSize) noexcept {
  if (pBlock == nullptr) return;
  const std::size_t iIndex = SizeIndex(iSize);
  if (!kPoolOn || iIndex == kNotPooled || t_cache.bHeapOnly ||
      (!t_cache.bFlushRegistered && !RegisterFlush())) {
    ::operator delete(pBlock);
    return;
  }
  CFreeList& list = t_cache.lists[iIndex];
  CNode* pNode = static_cast<CNode*>(pBlock);
  pNode->pNext = list.pHead;
  list.pHead = pNode;
  if (++list.iCount >= kMaxLocal) PutBatch(iIndex, SplitBatch(list));
}

bool ThreadPoolsTaskBlocks() noexcept {
  if (!kPoolOn || t_cache.bHeapOnly) return false;
  return t_cache.bFlushRegistered || RegisterFlush();
}

std::size_t ThreadCachedTaskBlocks() noexcept {
  std::size_t iCount = 0;
  for (const CFreeList& list : t_cache.lists) iCount += list.iCount;
  return iCount;
}

}  // namespace details
}  // namespace Base

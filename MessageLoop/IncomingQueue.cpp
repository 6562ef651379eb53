#include "MessageLoop/IncomingQueue.h"

#include <cassert>
#include <chrono>
#include <thread>

#include "MessageLoop/CpuRelax.h"

namespace Base {
namespace details {

CIncomingQueue::CIncomingQueue(std::mutex& mutex) : m_mutex(mutex) {
  // Empty, as if left by the lap before the first (whose parity is odd).
  for (std::atomic<uintptr_t>& slot : m_slots) slot.store(1, std::memory_order_relaxed);
}

CIncomingQueue::~CIncomingQueue() { DeleteQueued(); }

// A post that holds a ticket stores its task at once, and a wake-up call waits for nothing, so
// waiting for either ends at once.
// [keep-alive]: nothing is freed while a post is inside its wake-up call.
void CIncomingQueue::DeleteQueued() {
  while (m_iWaking.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  const uint64_t iEnd = m_iTail.load(std::memory_order_acquire);
  uint64_t i = m_iHead.load(std::memory_order_relaxed);
  for (; i < iEnd; ++i) {
    CTask* pTask = nullptr;
    while ((pTask = TaskOf(i)) == nullptr) std::this_thread::yield();
    delete pTask;
  }
  m_iHead.store(i, std::memory_order_release);
  std::deque<CTask*> overflow;
  overflow.swap(m_overflow);
  for (CTask* pTask : overflow) delete pTask;
}

// A ticket is only handed out while its slot is free, that is once the loop has taken the task
// of the ticket one ring earlier. A full ring is waited on for a moment when bMayWait (the loop
// is taking tasks and frees slots as it goes; under a flood of posts this keeps the batches short
// enough that the backlog rule drops nothing, where an overflow would pile up a long one); after
// that, or while the overflow list is in use, false.
bool CIncomingQueue::PostToRing(uint64_t* pTicket, bool bMayWait) {
  if (m_bOverflow.load(std::memory_order_seq_cst)) return false;
  std::chrono::steady_clock::time_point deadline{};
  uint64_t iTail = m_iTail.load(std::memory_order_relaxed);
  for (;;) {
    if (iTail - m_iHead.load(std::memory_order_acquire) < kRingSize) {
      if (m_iTail.compare_exchange_weak(iTail, iTail + 1, std::memory_order_seq_cst,
                                        std::memory_order_relaxed)) {
        *pTicket = iTail;
        return true;
      }
      continue;  // iTail now holds the tail that another post moved on
    }
    if (!bMayWait) return false;
    if (deadline == std::chrono::steady_clock::time_point{}) {
      deadline = std::chrono::steady_clock::now() + kWaitForRoom;
    }
    if (!WaitForRoom(deadline)) return false;
    iTail = m_iTail.load(std::memory_order_relaxed);
  }
}

// True once the ring has room again; false when the overflow list came into use or time ran out.
bool CIncomingQueue::WaitForRoom(std::chrono::steady_clock::time_point deadline) const {
  for (;;) {
    for (int i = 0; i < 16; ++i) CpuRelax();
    if (m_bOverflow.load(std::memory_order_seq_cst)) return false;
    const uint64_t iTail = m_iTail.load(std::memory_order_relaxed);
    if (iTail - m_iHead.load(std::memory_order_acquire) < kRingSize) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

// [room], [store-last]: the slot still holds the lap before, and only this post writes it now.
void CIncomingQueue::Store(uint64_t iTicket, CTask* pTask) {
  assert((SlotOf(iTicket).load(std::memory_order_relaxed) & 1) != Lap(iTicket));
  assert((reinterpret_cast<uintptr_t>(pTask) & 1) == 0);
  SlotOf(iTicket).store(Packed(iTicket, pTask), std::memory_order_release);
}

// Walks the slots instead of reading the tail, which posts write: the tail's cache line then
// stays with the posting thread. A take stops at the first slot not stored yet, and after at most
// one ring, so tasks posted while it runs may join it but cannot keep it going.
void CIncomingQueue::TakeAll(std::vector<CTask*>& out, bool bLocked, std::atomic<uint32_t>& count) {
  const bool bOverflow = m_bOverflow.load(std::memory_order_seq_cst);
  // Room for a whole ring first: a failing allocation then leaves the queue as it was.
  out.reserve(out.size() + kRingSize);
  const uint64_t iStart = m_iHead.load(std::memory_order_relaxed);
  uint64_t i = iStart;
  for (const uint64_t iLimit = iStart + kRingSize; i < iLimit; ++i) {
    CTask* pTask = TaskOf(i);
    if (pTask == nullptr) break;
    out.push_back(pTask);
  }
  // [room]: the head never passes a ticket handed out.
  assert(i <= m_iTail.load(std::memory_order_relaxed));
  // [count-before-head]: raised first, so a reader that sees the head moved sees the count.
  count.store(count.load(std::memory_order_relaxed) + static_cast<uint32_t>(i - iStart),
              std::memory_order_release);
  m_iHead.store(i, std::memory_order_release);
  // [late-ticket]: the overflow list comes after every ticket handed out before it was used, so
  // it follows only a complete ring part. The test is made under the lock: a post that read the
  // flag clear just before it was set may take a ticket late, and its next task may already be
  // in the list; that ticket is then handed out before the push, so a tail read under the lock
  // sees it.
  if (!bOverflow) return;
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (!bLocked) lock.lock();
  if (i != m_iTail.load(std::memory_order_seq_cst)) return;
  TakeOverflowLocked(out, count);
}

void CIncomingQueue::TakeOverflowLocked(std::vector<CTask*>& out, std::atomic<uint32_t>& count) {
  // [overflow-sticky]: only the loop clears the flag, and it read it set.
  assert(m_bOverflow.load(std::memory_order_relaxed));
  out.insert(out.end(), m_overflow.begin(), m_overflow.end());
  count.store(count.load(std::memory_order_relaxed) + static_cast<uint32_t>(m_overflow.size()),
              std::memory_order_release);
  m_overflow.clear();
  m_bOverflow.store(false, std::memory_order_release);
}

// [announce-then-look]: the loop's last look after it announced a sleep.
bool CIncomingQueue::HasPending() const {
  return m_iTail.load(std::memory_order_seq_cst) != m_iHead.load(std::memory_order_relaxed) ||
         m_bOverflow.load(std::memory_order_seq_cst);
}

bool CIncomingQueue::HasTakeable() const {
  return TaskOf(m_iHead.load(std::memory_order_relaxed)) != nullptr ||
         m_bOverflow.load(std::memory_order_acquire);
}

size_t CIncomingQueue::Size() const {
  // The head first: it never passes the tail, so a tail read after it is never behind it.
  const uint64_t iHead = m_iHead.load(std::memory_order_acquire);
  const uint64_t iTail = m_iTail.load(std::memory_order_acquire);
  return static_cast<size_t>(iTail - iHead) + m_overflow.size();
}

// Count-before-head: a take raises the count before it moves the head (release), so a head read
// that sees the move (acquire) is followed by a count read that sees the raise; a head read from
// before the move still covers the tasks as queued. The tail comes last and is never behind.
size_t CIncomingQueue::SizeWithTaken(const std::atomic<uint32_t>& taken) const {
  const uint64_t iHead = m_iHead.load(std::memory_order_acquire);
  const uint32_t iTaken = taken.load(std::memory_order_acquire);
  const uint64_t iTail = m_iTail.load(std::memory_order_acquire);
  assert(iTail >= iHead);
  return iTaken + static_cast<size_t>(iTail - iHead) + m_overflow.size();
}

}  // namespace details
}  // namespace Base

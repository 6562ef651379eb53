// The ordinary tasks posted to a loop that its thread has not taken yet.
#pragma once

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Base/MessageLoop.h"

namespace Base {
namespace details {

// Any thread posts; only the loop's thread takes. While the ring has room a post takes no lock:
// one atomic counter hands out tickets that order the posts, and each task is stored in its
// ticket's slot. When the ring stays full for a moment, posts go to an overflow list under the
// queue lock and keep going there until the loop has taken that list, so a post never overtakes
// one that finished before it began.
//
// THE HAND-OFF PROTOCOL. This class owns the hand-off of ordinary tasks from posting threads to
// the loop's thread, with the loop's sleep and wake-up (the Waker: CMessageLoopBaseImpl) and the
// queue's end; the freeing of a named loop (singleton<T>, Base/MessageLoop.h) follows the same
// rules and is listed last. tests/MessageLoop/model/*.pml model it and scripts/model-check
// checks every interleaving, also with each ordering below put back wrong. Sites name the
// invariant they rely on in [brackets]; cheap ones are asserted in debug builds.
//
// Fields: m_iTail (next ticket; posts, compare-and-swap), m_iHead (oldest ticket not taken; the
// loop), m_slots (posts write, the loop reads), m_bOverflow and m_overflow (under the queue
// lock), m_iWaking (posts inside a wake-up call); outside: the batch count that TakeAll raises
// (m_iRunWorkCount) and the loop's sleep announcement (m_bMayWait).
//
// A slot, for ticket t (Lap(t) = parity of t / kRingSize):
//   free (lap before: parity != Lap(t)) --post stores--> stored (task | Lap(t))
//     --the loop takes it, moving m_iHead past t--> free for ticket t + kRingSize
//   [room] A ticket is handed out only while t - m_iHead < kRingSize, so the slot's previous
//     ticket has been taken; the slot then holds the lap before (parity), and the lap parity
//     tells "not stored yet" from "stored" without any write by the loop.
//   [store-last] The store (release) is the post's last touch of the ring; the loop's read of
//     the slot (acquire) then sees the task complete.
//
// A post (Post()):
//   ticket? --m_bOverflow set, or the ring full after a short wait--> overflow: under the lock,
//     set m_bOverflow, append, wake if the loop announced a sleep --> posted
//   ticket (m_iTail, seq_cst) --> pending (visible to HasPending(), not takeable)
//     --reads m_bMayWait (seq_cst)--> if clear: store --> posted
//                                    if set: m_iWaking+1, store, Wake(), m_iWaking-1 --> posted
//   [overflow-sticky] m_bOverflow stays set until the loop has taken the list, and every post
//     reads it before taking a ticket: no post lands in the ring behind a list that holds a task
//     whose post finished before it began.
//   [late-ticket] A post that read m_bOverflow clear just before another set it may still take
//     a ticket; its next post may already be in the list. The loop takes the list only when its
//     ring part reached the tail read under the lock, and a late ticket is handed out before
//     that next post's push, so the tail read sees it.
//
// A take (TakeAll(), loop thread): reads the slots from m_iHead in ticket order and stops at
// the first one not stored [store-last], after at most one ring; then
//   [count-before-head] raises the batch count by the number taken before it moves m_iHead
//     (release). A reader (SizeWithTaken()) reads m_iHead (acquire), then the count, then the
//     tail: a task is counted as queued until the head moves and as taken from before that, so
//     count plus queue is never below the tasks posted and not finished. The loop lowers the
//     count only after a task was run (or discarded) and deleted.
//
// The loop's sleep (CMessageLoopBaseImpl::WaitForWork()):
//   running --batch empty--> announced (m_bMayWait = true, seq_cst) --last look: HasPending(),
//     seq_cst--> work pending: yield, announcement cleared --> running
//              | nothing: wait on the event (at most the wait time) --> running
//   [announce-then-look] The loop writes m_bMayWait before its last look; a post writes its
//     ticket before it reads m_bMayWait. Both sequentially consistent, so at least one sees the
//     other: either the loop's look finds the ticket, or the post sees the announcement and
//     signals the event after its store. Priority posts do the same with their count.
//   A signal that comes when the loop did not sleep is cleared or ends the next wait early:
//   harmless. The wait's time-out only bounds the cost of a fault; the protocol needs none.
//
// The end (~CIncomingQueue(), DeleteQueued()): a task may end the loop and its owner destroy it
// while a post that woke it is still inside Wake().
//   [keep-alive] A waking post raises m_iWaking before its store and lowers it (release) after
//     Wake() returns; the end waits (acquire) until m_iWaking is 0 before anything is freed.
//     Overflow posts wake under the queue lock, which the loop needs to take their task.
//
// A named loop being freed (singleton<T>::free(), under lock_):
//   live --dying_ and dyingLoop_ published--> dying --instance_ emptied--> emptied
//     --delete: stop, join the loop's thread--> destroyed --dying_ cleared--> gone
//   [dying-before-empty] free() publishes the dying loop (release) before it empties instance_
//     (release); instance() reads instance_ (acquire) before the dying loop. A task of the dying
//     loop that finds instance_ empty thus finds its own loop dying and gets it without taking
//     lock_, which free() holds while it waits for that task's thread.
class CIncomingQueue {
 public:
  // mutex: the loop's queue lock, which guards the overflow list.
  explicit CIncomingQueue(std::mutex& mutex);
  CIncomingQueue(const CIncomingQueue&) = delete;
  CIncomingQueue& operator=(const CIncomingQueue&) = delete;
  // Deletes the tasks still queued (DeleteQueued()).
  ~CIncomingQueue();

  // Queues pTask. Once the post is visible as pending, waker.IsAboutToSleep() tells whether the
  // loop announced a sleep; if so, waker.Wake() follows the store of the task, and the queue's
  // destruction waits until that call has returned, so the loop may run the task, end and be
  // destroyed meanwhile. When the ring is full and bMayWait (the caller is not the loop's own
  // thread, which would wait for itself), the post first waits up to kWaitForRoom for the loop to
  // take tasks. std::bad_alloc from the overflow list passes to the caller, the task not queued.
  template <typename Waker>
  void Post(CTask* pTask, const Waker& waker, bool bMayWait);

  static constexpr size_t kRingSize = 128;  // a power of two, below the backlog limit of 200
  static constexpr std::chrono::microseconds kWaitForRoom{20};

  // Loop thread. Moves the tasks posted so far to the back of out, in posting order. A post that
  // holds a ticket but has not stored its task yet ends the take (the rest comes with a later one).
  // The number taken is added to count before the tasks leave Size(), so that count plus Size()
  // is never too low. bLocked: the caller holds the queue lock. std::bad_alloc from out passes
  // to the caller and leaves the queue unchanged.
  void TakeAll(std::vector<CTask*>& out, bool bLocked, std::atomic<uint32_t>& count);

  // Loop thread. True while a post is queued or on its way (pending, not yet stored). Sequentially
  // consistent, so a loop that announced it may sleep and then finds nothing is woken by a post.
  bool HasPending() const;
  // Loop thread. A cheaper look for spinning: true when the next task can be taken (or the
  // overflow list is in use). Touches only what a post writes anyway.
  bool HasTakeable() const;

  // Tasks queued, those on their way included. Caller holds the queue lock.
  size_t Size() const;
  // Any thread, holding the queue lock. taken (the count TakeAll raises) plus Size(), read in the
  // order that never misses a task on its way from the queue into taken (count-before-head).
  size_t SizeWithTaken(const std::atomic<uint32_t>& taken) const;

  // Deletes every task still queued, first waiting for the posts on their way to store theirs.
  // Nothing may post any more.
  void DeleteQueued();

 private:
  // A slot holds a task pointer with the parity of its ticket's lap round the ring in the low
  // bit (tasks are at least pointer-aligned). Only posts write slots; the loop reads them and
  // frees them all at once by moving m_iHead, so a slot's cache line never goes back and forth
  // between a post and the loop.
  static uintptr_t Lap(uint64_t iTicket) { return (iTicket / kRingSize) & 1; }
  static uintptr_t Packed(uint64_t iTicket, CTask* pTask) {
    return reinterpret_cast<uintptr_t>(pTask) | Lap(iTicket);
  }
  // The task of iTicket, or null while the slot still holds the lap before.
  static CTask* Unpacked(uint64_t iTicket, uintptr_t iSlot) {
    if ((iSlot & 1) != Lap(iTicket) || iSlot <= 1) return nullptr;
    return reinterpret_cast<CTask*>(iSlot & ~uintptr_t{1});
  }

  bool PostToRing(uint64_t* pTicket, bool bMayWait);
  bool WaitForRoom(std::chrono::steady_clock::time_point deadline) const;
  void Store(uint64_t iTicket, CTask* pTask);
  std::atomic<uintptr_t>& SlotOf(uint64_t iTicket) { return m_slots[iTicket & (kRingSize - 1)]; }
  const std::atomic<uintptr_t>& SlotOf(uint64_t iTicket) const {
    return m_slots[iTicket & (kRingSize - 1)];
  }
  CTask* TaskOf(uint64_t iTicket) const {
    return Unpacked(iTicket, SlotOf(iTicket).load(std::memory_order_acquire));
  }
  void TakeOverflowLocked(std::vector<CTask*>& out, std::atomic<uint32_t>& count);

  std::mutex& m_mutex;
  alignas(64) std::atomic<uint64_t> m_iTail{0};      // the next ticket; posts write it
  alignas(64) std::atomic<bool> m_bOverflow{false};  // posts go to m_overflow; read by every post
  std::atomic<int> m_iWaking{0};                     // posts still inside their wake-up call
  // The oldest ticket not taken. The loop writes it once per take; posts read it.
  alignas(64) std::atomic<uint64_t> m_iHead{0};
  alignas(64) std::atomic<uintptr_t> m_slots[kRingSize];
  std::deque<CTask*> m_overflow;  // under m_mutex; after every task in the ring
};

template <typename Waker>
void CIncomingQueue::Post(CTask* pTask, const Waker& waker, bool bMayWait) {
  uint64_t iTicket = 0;
  if (PostToRing(&iTicket, bMayWait)) {
    // [announce-then-look]: the ticket is taken (seq_cst) before the announcement is read.
    if (!waker.IsAboutToSleep()) {
      Store(iTicket, pTask);
      return;
    }
    // [keep-alive]: the loop finds the task stored when it wakes; the count keeps the queue (and
    // the loop it belongs to) alive until the wake-up call is done.
    m_iWaking.fetch_add(1, std::memory_order_relaxed);
    Store(iTicket, pTask);
    waker.Wake();
    const int iWakingBefore = m_iWaking.fetch_sub(1, std::memory_order_release);
    assert(iWakingBefore > 0);
    (void)iWakingBefore;
    return;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  // [overflow-sticky]: set again by every overflow post: the loop clears it when it takes the
  // list, and later posts must not overtake this one through the ring.
  m_bOverflow.store(true, std::memory_order_seq_cst);
  m_overflow.push_back(pTask);
  // [keep-alive]: under the lock, which the loop needs to take the task.
  if (waker.IsAboutToSleep()) waker.Wake();
}

}  // namespace details
}  // namespace Base

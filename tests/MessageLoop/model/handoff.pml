/*
 * The hand-off of ordinary tasks between posting threads and the loop's thread (CIncomingQueue
 * with the loop's sleep and wake-up, MessageLoop/IncomingQueue.h), and the queue's end.
 *
 * Two posters post two tasks each through a ring of two slots, so tickets go round the ring
 * twice (lap parity), the ring fills (overflow list, late tickets) and posts meet the loop's
 * take, its count, its announcement of a sleep and the queue's destruction. A reader counts the
 * work once (GetWorkTaskCount) at any moment. The loop runs until it has run every task, then
 * its owner destroys the queue.
 *
 * Each statement is one read or one write of a shared field (a compare-and-swap or a lock is
 * one step), so spin tries every interleaving of them under sequential consistency; the memory
 * orders that give the C++ code the same orderings are stated in the header. The loop's wait
 * has no time-out here: a wake-up the protocol loses leaves the loop blocked for good, which
 * spin reports as an invalid end state.
 *
 * Checked:
 *   - order: a task runs after every task whose post returned before its post began;
 *   - count: the reader counts every task posted before its read and not finished after it;
 *   - end:   no post touches the queue once it is destroyed (the keep-alive count);
 *   - wake:  no task is left queued while the loop sleeps (invalid end state).
 *
 * Each macro puts one known fault back; scripts/model-check expects it to be caught:
 *   FAULT_COUNT_ORDER    the reader reads the count before the head (lost count)
 *   FAULT_TAKE_ORDER     a take moves the head before it raises the count (lost count)
 *   FAULT_SLEEP_ORDER    the loop looks at the queue before it announces its sleep (lost wake-up)
 *   FAULT_NO_KEEPALIVE   a waking post does not hold the queue alive (use after destruction)
 *   FAULT_OVERFLOW_FLAG  posts ignore the overflow flag (a later post overtakes)
 *   FAULT_LATE_TICKET    a take empties the overflow list without waiting for late tickets
 */

#ifndef RING
#define RING 1
#endif
#ifndef POSTERS
#define POSTERS 2
#endif
#ifndef PER_POSTER
#define PER_POSTER 2
#endif
#define TASKS (POSTERS * PER_POSTER)

#define LAP(t) (((t) / RING) & 1)
#define BIT(task) (1 << ((task) - 1))
#define POPCOUNT(m) (((m) & 1) + (((m) >> 1) & 1) + (((m) >> 2) & 1) + (((m) >> 3) & 1))

byte tail = 0;          /* m_iTail: the next ticket */
byte head = 0;          /* m_iHead: the oldest ticket not taken */
byte slot[RING] = 1;    /* task * 2 + lap parity; 1: empty, as left by the lap before the first */
bool ovf = 0;           /* m_bOverflow */
byte ovfList[4];    /* m_overflow, under qlock */
byte ovfLen = 0;
bit qlock = 0;          /* the loop's queue lock */
byte waking = 0;        /* m_iWaking: posts inside their wake-up call */
bool mayWait = 0;       /* m_bMayWait: the loop's announcement of a sleep */
bit event = 0;          /* the wake-up event */
byte taken = 0;         /* m_iRunWorkCount: taken and not finished */
bool destroyed = 0;     /* the queue and its loop are gone */

/* Ghosts, for the checks only. */
byte postedMask = 0;    /* tasks whose post has returned */
byte finishedMask = 0;  /* tasks whose Run() has ended */
byte ranMask = 0;
byte ran = 0;
byte before[TASKS + 1]; /* per task: the tasks posted completely before its post began */

inline Lock() { atomic { qlock == 0 -> qlock = 1 } }
inline Unlock() { qlock = 0 }

proctype Poster(byte first) {
  byte k = 0;
  byte task;
  byte t;
  bool ring;
  do
  :: k < PER_POSTER ->
    task = first + k;
    before[task] = postedMask;
    ring = 0;
    /* PostToRing: no ticket while the overflow list is in use or the ring is full. */
#ifdef FAULT_OVERFLOW_FLAG
    if :: true -> skip fi;
#else
    if
    :: ovf -> goto overflow
    :: else -> skip
    fi;
#endif
    t = tail;
room:
    if
    :: t - head < RING ->
      atomic {
        if
        :: tail == t -> tail = t + 1; ring = 1
        :: else -> t = tail
        fi
      }
      if
      :: ring -> goto stored
      :: else -> goto room
      fi
    :: else -> goto overflow  /* full (a wait for room that ended without room) */
    fi;
stored:
    if
    :: !mayWait -> slot[t % RING] = task * 2 + LAP(t)
    :: else ->
#ifndef FAULT_NO_KEEPALIVE
      waking++;
#endif
      slot[t % RING] = task * 2 + LAP(t);
      atomic { assert(!destroyed); event = 1 };
#ifndef FAULT_NO_KEEPALIVE
      waking--
#endif
    fi;
    goto posted;
overflow:
    Lock();
    atomic { assert(!destroyed); ovf = 1 };
    ovfList[ovfLen] = task;
    ovfLen++;
    if
    :: mayWait -> event = 1
    :: else -> skip
    fi;
    Unlock();
posted:
    atomic { postedMask = postedMask | BIT(task); task = 0; t = 0; ring = 0 };
    k++
  :: else -> break
  od
}

proctype Loop() {
  byte batch[4];
  byte bLen;
  byte bNext;
  byte i;
  byte s;
  byte task;
  bool bOvf;
  bool pending;
  bool signalled;
  bool inOrder;
  do
  :: ran == TASKS -> break
  :: else ->
    /* ReloadWorkQueue: TakeAll. */
    bLen = 0;
    bNext = 0;
    bOvf = ovf;
    i = head;
    do
    :: i - head < RING ->
      s = slot[i % RING];
      if
      :: (s & 1) != LAP(i) || s <= 1 -> break
      :: else -> batch[bLen] = s / 2; bLen++; i++
      fi
    :: else -> break
    od;
#ifdef FAULT_TAKE_ORDER
    head = i;
    taken = taken + bLen;
#else
    taken = taken + bLen;
    head = i;
#endif
    if
    :: bOvf ->
      Lock();
#ifdef FAULT_LATE_TICKET
      if :: true ->
#else
      if
      :: i == tail ->
#endif
        do
        :: ovfLen > 0 ->
          batch[bLen] = ovfList[0];
          bLen++;
          ovfList[0] = ovfList[1];
          ovfList[1] = ovfList[2];
          ovfList[2] = ovfList[3];
          ovfLen--;
          taken++
        :: else -> break
        od;
        ovf = 0
      :: else -> skip
      fi;
      Unlock()
    :: else -> skip
    fi;
    /* WaitForWork, when the batch is empty. */
    if
    :: bLen == 0 ->
      signalled = 0;
#ifndef FAULT_SLEEP_ORDER
      mayWait = 1;
#endif
      /* HasPending: the last look. */
      if
      :: tail != head -> pending = 1
      :: else -> pending = ovf
      fi;
#ifdef FAULT_SLEEP_ORDER
      mayWait = 1;
#endif
      if
      :: !pending -> atomic { event == 1 -> event = 0 }; signalled = 1
      :: else -> skip
      fi;
      mayWait = 0;
      if
      :: !signalled -> event = 0
      :: else -> skip
      fi
    :: else -> skip
    fi;
    /* RunBatch: run, delete, count down. */
    do
    :: bNext < bLen ->
      task = batch[bNext];
      bNext++;
      inOrder = (before[task] & ranMask) == before[task];
      assert(inOrder);
      inOrder = 0;
      atomic { ranMask = ranMask | BIT(task); finishedMask = finishedMask | BIT(task); ran++ };
      taken--
    :: else -> break
    od;
    /* Locals forgotten, so that states differing only in them are one. */
    atomic {
      batch[0] = 0; batch[1] = 0; batch[2] = 0; batch[3] = 0;
      bLen = 0; bNext = 0; i = 0; s = 0; task = 0; bOvf = 0; pending = 0; signalled = 0
    }
  od;
  /* The owner destroys the loop: DeleteQueued waits for the posts still waking. */
  waking == 0;
  destroyed = 1
}

proctype Reader() {
  byte must;
  byte h;
  byte c;
  byte tl;
  byte o;
  bool counted;
  must = postedMask & ~finishedMask;
  Lock();
#ifdef FAULT_COUNT_ORDER
  c = taken;
  h = head;
#else
  h = head;
  c = taken;
#endif
  tl = tail;
  o = ovfLen;
  Unlock();
  atomic {
    must = must & ~finishedMask;
    counted = c + (tl - h) + o >= POPCOUNT(must);
    assert(counted)
  }
}

init {
  atomic {
    run Poster(1);
#if POSTERS > 1
    run Poster(1 + PER_POSTER);
#endif
    run Loop();
#ifdef READER
    run Reader()
#endif
  }
}

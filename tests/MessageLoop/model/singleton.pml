/*
 * singleton<T>::free() of a running named worker loop (include/Base/MessageLoop.h) against a
 * task of that loop that asks for the instance at any moment, and another thread that asks too.
 *
 * Object 1 is the running loop; instance() may make objects 2 and 3 (stopped). free() holds
 * lock_ while it destroys object 1, which stops the loop and waits for its thread; the task
 * asks for the instance until the answer is a stopping loop, then the thread ends. One
 * statement is one read or write of a shared field (spin tries every interleaving under
 * sequential consistency). Checked: no answer is null; only the task of the loop being freed
 * gets an object whose destruction has begun, and never one already destroyed; nothing waits
 * for good (an invalid end state: free() waiting for the thread whose task waits
 * for lock_).
 *
 * Each macro puts one known fault back; scripts/model-check expects it to be caught:
 *   FAULT_FREE_ORDER   free() empties instance_ before it publishes the dying loop (deadlock)
 *   FAULT_READ_ORDER   instance() reads the dying loop before instance_ (deadlock)
 */

byte instance = 1;   /* instance_ */
byte dying = 0;      /* dying_ */
byte dyingLoop = 0;  /* dyingLoop_: the loop of the instance being destroyed */
bit lock = 0;        /* lock_ */
bool stopped[4];     /* each object's stop flag; made objects start stopped */
bool deleting[4];    /* its destruction has begun */
bool destroyed[4];
bool threadEnded = 0;
byte made = 1;

inline Lock() { atomic { lock == 0 -> lock = 1 } }
inline Unlock() { lock = 0 }

/* instance() on a thread that serves loop `served` (0: none). */
inline Instance(served, result) {
  byte seenDying;
#ifdef FAULT_READ_ORDER
  seenDying = dyingLoop;
#endif
  atomic { result = instance; assert(result == 0 || !deleting[result]) };
  if
  :: result != 0 -> skip
  :: else ->
#ifndef FAULT_READ_ORDER
    seenDying = dyingLoop;
#endif
    if
    :: seenDying != 0 && seenDying == served ->
      atomic { result = dying; assert(result != 0 && !destroyed[result]) }
    :: else ->
      Lock();
      atomic { result = instance; assert(result == 0 || !deleting[result]) };
      if
      :: result == 0 ->
        atomic { made++; stopped[made] = 1; result = made };
        instance = result
      :: else -> skip
      fi;
      Unlock()
    fi
  fi;
  assert(result != 0);
  seenDying = 0
}

proctype Freer() {
  byte p;
  Lock();
  p = instance;
  if
  :: p != 0 ->
#ifdef FAULT_FREE_ORDER
    instance = 0;
    dying = p;
    dyingLoop = p;
#else
    dying = p;
    dyingLoop = p;
    instance = 0;
#endif
    /* delete: the worker loop's destructor stops the loop and joins its thread. */
    atomic { deleting[p] = 1; stopped[p] = 1 };
    threadEnded;
    destroyed[p] = 1;
    dyingLoop = 0;
    dying = 0
  :: else -> skip
  fi;
  Unlock()
}

/* The thread of object 1, running a task that asks for the instance until it gets a stopping
   loop. */
proctype LoopThread() {
  byte p;
  do
  :: Instance(1, p);
    if
    :: stopped[p] -> break
    :: else -> p = 0
    fi
  od;
  threadEnded = 1
}

proctype Other() {
  byte p;
  Instance(0, p)
}

init {
  atomic {
    run Freer();
    run LoopThread();
    run Other()
  }
}

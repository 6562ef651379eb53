// The runtime's lock classes. Non-copyable; every member may be called from any thread. All
// three are recursive: the thread that holds a lock may take it again, and releases it after
// as many unlocks as locks.
#pragma once

#include "Base/Portability.h"

// A process-local mutex, recursive for its owner.
class BASE_API TILO_Mutex {
 public:
  TILO_Mutex();
  ~TILO_Mutex();
  TILO_Mutex(const TILO_Mutex&) = delete;
  TILO_Mutex& operator=(const TILO_Mutex&) = delete;

  // Blocks until the calling thread holds the mutex; at once when it holds it already (each
  // Lock needs its Unlock). Returns 0.
  int Lock();
  // Releases one Lock of the calling thread, which holds the mutex. Returns 0.
  int Unlock();

 private:
  alignas(8) unsigned char m_state[40];
};

// Locks the given mutex on construction; Release() (and the destructor) unlock it once.
class BASE_API TILO_Guard {
 public:
  explicit TILO_Guard(TILO_Mutex* pMutex);
  ~TILO_Guard();
  TILO_Guard(const TILO_Guard&) = delete;
  // Copies the held pointer and locks nothing (the exported interface has this operator).
  TILO_Guard& operator=(const TILO_Guard& other);

  // Unlocks the held mutex and forgets it; a second call does nothing.
  void Release();

 private:
  TILO_Mutex* m_pMutex;
};

namespace tilo {

// A process-local mutex, recursive for its owner like TILO_Mutex.
class BASE_API tilo_mutex {
 public:
  tilo_mutex();
  ~tilo_mutex();
  tilo_mutex(const tilo_mutex&) = delete;
  tilo_mutex& operator=(const tilo_mutex&) = delete;

  void lock();
  void unlock();

 private:
  alignas(8) unsigned char m_state[40];
};

// Not used by the library itself; kept for the hosts that link against the runtime.
class BASE_API tilo_recursive_mutex {
 public:
  tilo_recursive_mutex();
  virtual ~tilo_recursive_mutex();
  tilo_recursive_mutex(const tilo_recursive_mutex&) = delete;
  tilo_recursive_mutex& operator=(const tilo_recursive_mutex&) = delete;

  void lock();
  void unlock();

 private:
  alignas(8) unsigned char m_state[40];
};

}  // namespace tilo

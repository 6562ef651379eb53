// The runtime's lock classes (header-only; see Base/HostBridge.h). TILO_Mutex is recursive for
// its owner as in the library; here it is the host's own lock, and the settings lock
// (CVpConfig::configFileMutex) is a TILO_Mutex whose Lock and Unlock take the library's.
#pragma once

#include <mutex>

#include "Base/Portability.h"

inline namespace host_v1 {

class TILO_Mutex {
 public:
  TILO_Mutex() {}
  virtual ~TILO_Mutex() {}
  TILO_Mutex(const TILO_Mutex&) = delete;
  TILO_Mutex& operator=(const TILO_Mutex&) = delete;

  // Returns 0, as the library's.
  virtual int Lock() {
    m_mutex.lock();
    return 0;
  }
  virtual int Unlock() {
    m_mutex.unlock();
    return 0;
  }

 private:
  std::recursive_mutex m_mutex;
};

class TILO_Guard {
 public:
  explicit TILO_Guard(TILO_Mutex* pMutex) : m_pMutex(pMutex) {
    if (m_pMutex != nullptr) m_pMutex->Lock();
  }
  ~TILO_Guard() { Release(); }
  TILO_Guard(const TILO_Guard&) = delete;
  // Copies the held pointer and locks nothing, as the library's.
  TILO_Guard& operator=(const TILO_Guard& other) {
    m_pMutex = other.m_pMutex;
    return *this;
  }
  void Release() {
    if (m_pMutex == nullptr) return;
    m_pMutex->Unlock();
    m_pMutex = nullptr;
  }

 private:
  TILO_Mutex* m_pMutex;
};

namespace tilo {

class tilo_mutex {
 public:
  tilo_mutex() {}
  tilo_mutex(const tilo_mutex&) = delete;
  tilo_mutex& operator=(const tilo_mutex&) = delete;
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

}  // namespace tilo

}  // namespace host_v1

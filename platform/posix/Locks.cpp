#include <pthread.h>

#include <new>

#include "Base/Runtime.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= 40, "native lock state must fit the exported layout");

pthread_mutex_t* Native(unsigned char* pState) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(pState));
}

void InitNative(unsigned char* pState) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (pState) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

}  // namespace

// On the runtime's home system every one of these locks is a critical section, which the
// owning thread may enter again (a host that holds CVpConfig::configFileMutex calls functions
// that take it too): all three are recursive for their owner.
TILO_Mutex::TILO_Mutex() { InitNative(m_state); }
TILO_Mutex::~TILO_Mutex() { pthread_mutex_destroy(Native(m_state)); }
int TILO_Mutex::Lock() { return pthread_mutex_lock(Native(m_state)); }
int TILO_Mutex::Unlock() { return pthread_mutex_unlock(Native(m_state)); }

namespace tilo {

tilo_mutex::tilo_mutex() { InitNative(m_state); }
tilo_mutex::~tilo_mutex() { pthread_mutex_destroy(Native(m_state)); }
void tilo_mutex::lock() { pthread_mutex_lock(Native(m_state)); }
void tilo_mutex::unlock() { pthread_mutex_unlock(Native(m_state)); }

tilo_recursive_mutex::tilo_recursive_mutex() { InitNative(m_state); }
tilo_recursive_mutex::~tilo_recursive_mutex() { pthread_mutex_destroy(Native(m_state)); }
void tilo_recursive_mutex::lock() { pthread_mutex_lock(Native(m_state)); }
void tilo_recursive_mutex::unlock() { pthread_mutex_unlock(Native(m_state)); }

}  // namespace tilo

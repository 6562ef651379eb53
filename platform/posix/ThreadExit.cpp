#include "platform/ThreadExit.h"

#include <pthread.h>

namespace Base::platform {

namespace {

// The function is kept as the thread's value of one key, whose destructor the thread runs as it
// ends (after its thread_local destructors). A thread_local with a destructor would do the same,
// but the C library ends the whole process when it finds no memory to register one; setting a
// key's value needs none for the first keys of a process, and reports it otherwise.
void RunAtExit(void* pValue) { reinterpret_cast<void (*)()>(pValue)(); }

struct CExitKey {
  pthread_key_t key{};
  bool bMade = false;
  CExitKey() noexcept { bMade = ::pthread_key_create(&key, &RunAtExit) == 0; }
  // When the library is unloaded, threads that end afterwards must not call into it.
  ~CExitKey() {
    if (bMade) ::pthread_key_delete(key);
  }
  CExitKey(const CExitKey&) = delete;
  CExitKey& operator=(const CExitKey&) = delete;
};

}  // namespace

bool CallAtThreadExit(void (*pfnAtExit)()) noexcept {
  static CExitKey exitKey;
  if (!exitKey.bMade || pfnAtExit == nullptr) return false;
  return ::pthread_setspecific(exitKey.key, reinterpret_cast<void*>(pfnAtExit)) == 0;
}

}  // namespace Base::platform

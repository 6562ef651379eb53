/*
 * Starts joinable POSIX threads behind heap-allocated handles; waiting frees the handle, so each
 * may be waited on only once.
 */
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "platform/tilo.h"

namespace {

struct CThread {
  pthread_t thread;
};

}  // namespace

// The four integers are ignored: threads get default attributes.
TILO_Thread TILO_Thread_Create(TILO_ThreadFunc pStart, void* pArg, int, int, int, int) {
  if (pStart == nullptr) return nullptr;
  auto* pThread = new (std::nothrow) CThread;
  if (pThread == nullptr) return nullptr;
  if (pthread_create(&pThread->thread, nullptr, pStart, pArg) != 0) {
    delete pThread;
    return nullptr;
  }
  return pThread;
}

int TILO_Thread_Wait(TILO_Thread hThread) {
  auto* pThread = static_cast<CThread*>(hThread);
  if (pThread == nullptr) return -1;
  // A thread that waits for itself would never return: let it run to its end instead.
  if (pthread_equal(pThread->thread, pthread_self())) {
    // With the handle gone nobody can join, so the system must reclaim the thread itself.
    pthread_detach(pThread->thread);
    delete pThread;
    return -1;
  }
  pthread_join(pThread->thread, nullptr);
  delete pThread;
  return 0;
}

// The kernel's id, not the pthread_t; in the main thread it equals the process id.
int TILO_GetCurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

unsigned long TILO_GetCurrentProcessId() { return static_cast<unsigned long>(getpid()); }

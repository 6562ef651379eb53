#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/tilo.h"

namespace {

struct CEvent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool bSignalled = false;
  bool bManualReset = false;

  explicit CEvent(bool bManual) : bManualReset(bManual) {
    pthread_mutex_init(&mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  ~CEvent() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
};

timespec DeadlineAfter(unsigned int iMilliseconds) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += iMilliseconds / 1000;
  ts.tv_nsec += static_cast<long>(iMilliseconds % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace

TILO_Event TILO_CreateEvent(int iManualReset) {
  return new (std::nothrow) CEvent(iManualReset != 0);
}

void TILO_SetEvent(TILO_Event hEvent) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return;
  // Broadcast before unlocking: a waiter that sees the signal can only return after the unlock,
  // so whoever it lets destroy the event never meets a broadcast still in progress.
  pthread_mutex_lock(&pEvent->mutex);
  pEvent->bSignalled = true;
  pthread_cond_broadcast(&pEvent->cond);
  pthread_mutex_unlock(&pEvent->mutex);
}

void TILO_ResetEvent(TILO_Event hEvent) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return;
  pthread_mutex_lock(&pEvent->mutex);
  pEvent->bSignalled = false;
  pthread_mutex_unlock(&pEvent->mutex);
}

int TILO_WaitForSingleObject(TILO_Event hEvent, unsigned int iMilliseconds) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return -1;
  const timespec deadline = DeadlineAfter(iMilliseconds);
  pthread_mutex_lock(&pEvent->mutex);
  int iResult = 0;
  while (!pEvent->bSignalled && iResult != ETIMEDOUT) {
    iResult = pthread_cond_timedwait(&pEvent->cond, &pEvent->mutex, &deadline);
  }
  const bool bSignalled = pEvent->bSignalled;
  if (bSignalled && !pEvent->bManualReset) pEvent->bSignalled = false;
  pthread_mutex_unlock(&pEvent->mutex);
  return bSignalled ? 0 : 258;
}

void TILO_CloseEvent(TILO_Event hEvent) { delete static_cast<CEvent*>(hEvent); }

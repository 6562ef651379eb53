// Events on a futex word: bit 0 is the signal, the rest counts the threads waiting. Setting is
// one atomic operation, and a futex wake-up when someone waits: the setter touches no memory of
// the event after that operation, so a waiter whose wait returned may free the event at once.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>

#include "platform/tilo.h"

namespace {

constexpr uint32_t kSignalled = 1;
constexpr uint32_t kWaiter = 2;

struct CEvent {
  explicit CEvent(bool bManual) : bManualReset(bManual) {}
  std::atomic<uint32_t> word{0};
  const bool bManualReset;
};

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps while the word still holds iExpected, for at most iTimeoutNs. Any return (a wake-up,
// the word changed, a signal, the time-out) sends the caller back to look at the word.
void FutexWait(std::atomic<uint32_t>& word, uint32_t iExpected, int64_t iTimeoutNs) {
  timespec timeout;
  timeout.tv_sec = static_cast<time_t>(iTimeoutNs / 1000000000);
  timeout.tv_nsec = static_cast<long>(iTimeoutNs % 1000000000);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, iExpected, &timeout,
          nullptr, 0);
}

// Needs no access to the event's memory, only its address: safe once the event is gone.
void FutexWake(std::atomic<uint32_t>& word, int iCount) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, iCount, nullptr,
          nullptr, 0);
}

// Takes the signal (leaves it for a manual-reset event). False when there is none.
bool TakeSignal(CEvent& event) {
  uint32_t iWord = event.word.load(std::memory_order_acquire);
  while ((iWord & kSignalled) != 0) {
    if (event.bManualReset) return true;
    if (event.word.compare_exchange_weak(iWord, iWord & ~kSignalled, std::memory_order_acquire,
                                         std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

}  // namespace

TILO_Event TILO_CreateEvent(int iManualReset) {
  return new (std::nothrow) CEvent(iManualReset != 0);
}

void TILO_SetEvent(TILO_Event hEvent) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return;
  // An auto-reset signal releases one waiter, as on Windows; a manual one releases them all.
  // Read before the signal: once it is set, a waiter may take it and free the event.
  const int iWake = pEvent->bManualReset ? INT_MAX : 1;
  const uint32_t iOld = pEvent->word.fetch_or(kSignalled, std::memory_order_acq_rel);
  if ((iOld & kSignalled) != 0 || iOld < kWaiter) return;
  FutexWake(pEvent->word, iWake);
}

void TILO_ResetEvent(TILO_Event hEvent) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return;
  pEvent->word.fetch_and(~kSignalled, std::memory_order_acq_rel);
}

int TILO_WaitForSingleObject(TILO_Event hEvent, unsigned int iMilliseconds) {
  auto* pEvent = static_cast<CEvent*>(hEvent);
  if (pEvent == nullptr) return -1;
  const int64_t iDeadline = MonotonicNs() + static_cast<int64_t>(iMilliseconds) * 1000000;
  for (;;) {
    if (TakeSignal(*pEvent)) return 0;
    const int64_t iLeft = iDeadline - MonotonicNs();
    if (iLeft <= 0) return 258;
    // Counted as a waiter before the word is compared again in the kernel, so a setter either
    // sees the count and wakes this thread or sets the signal before the comparison fails.
    const uint32_t iWord = pEvent->word.fetch_add(kWaiter, std::memory_order_acq_rel) + kWaiter;
    if ((iWord & kSignalled) == 0) FutexWait(pEvent->word, iWord, iLeft);
    pEvent->word.fetch_sub(kWaiter, std::memory_order_acq_rel);
  }
}

void TILO_CloseEvent(TILO_Event hEvent) { delete static_cast<CEvent*>(hEvent); }

// The library's definitions of sigaction, signal, bsd_signal, sysv_signal, sigset and
// pthread_create, found before the C library's by every caller in the process.
//
// Guard: until the crash handler is installed every call passes straight on to the next
// definition (the C library, or a sanitizer runtime in front of it). From then on a call that
// would change the handling of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT changes nothing and
// reports the default action as the previous one, as the guarded filter call on Windows
// returns null; a call that only asks for the action passes. The guard is lifted once a crash
// has been dumped and handed on to the handlers that were there before. Raw system calls, and
// a copy of the library loaded with RTLD_LOCAL, are out of its reach.
//
// Alternate stacks: sigaltstack is per thread and not inherited, so once the handler is
// installed pthread_create gives every new thread a stack of its own for the handler, freed
// when the thread ends. Threads started before, other than the installing one, have none:
// their crashes are dumped too, except a stack overflow.
//
// Built without sanitizer instrumentation (cmake/extra/CrashHandlerInterpose.cmake).
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "Base/Compiler.h"
#include "platform/posix/CrashHandlerGuard.h"

// The C library's own entry, exported beside sigaction.
extern "C" int __sigaction(int, const struct sigaction*, struct sigaction*);

namespace Base::platform::crash {

namespace {

constexpr size_t kAltStackSize = 256u << 10;
constexpr size_t kAltStackGuard = 4096;

std::atomic<bool> g_bGuardActive{false};

using SigactionFn = int (*)(int, const struct sigaction*, struct sigaction*);
using SignalFn = sighandler_t (*)(int, sighandler_t);
using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

template <typename T>
T Next(const char* pszName) {
  return reinterpret_cast<T>(::dlsym(RTLD_NEXT, pszName));
}

// Resolved at load; calls that come earlier (a sanitizer starting up, another library's
// constructor) go to the C library directly.
const SigactionFn g_pfnNextSigaction = Next<SigactionFn>("sigaction");

bool IsGuarded(int iSignal) {
  if (!g_bGuardActive.load(std::memory_order_acquire)) return false;
  for (int iCrash : kCrashSignals) {
    if (iCrash == iSignal) return true;
  }
  return false;
}

// Owns the calling thread's alternate stack; thread_local, so it goes when the thread ends.
class CAltStack {
 public:
  CAltStack() = default;
  CAltStack(const CAltStack&) = delete;
  CAltStack& operator=(const CAltStack&) = delete;
  ~CAltStack() {
    if (m_pBase == nullptr) return;
    stack_t disable;
    std::memset(&disable, 0, sizeof(disable));
    disable.ss_flags = SS_DISABLE;
    ::sigaltstack(&disable, nullptr);
    ::munmap(m_pBase, kAltStackSize + kAltStackGuard);
  }

  void Ensure() {
    if (m_pBase != nullptr) return;
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    void* p = ::mmap(nullptr, kAltStackSize + kAltStackGuard, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return;
    // An overflow of the handler itself faults here instead of running into other memory.
    ::mprotect(p, kAltStackGuard, PROT_NONE);
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char*>(p) + kAltStackGuard;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(p, kAltStackSize + kAltStackGuard);
      return;
    }
    m_pBase = p;
  }

 private:
  void* m_pBase = nullptr;
};

struct ThreadStart {
  void* (*pfnStart)(void*);
  void* pArg;
};

void* StartWithAltStack(void* pArg) {
  const ThreadStart start = *static_cast<ThreadStart*>(pArg);
  delete static_cast<ThreadStart*>(pArg);
  EnsureAltStack();
  return start.pfnStart(start.pArg);
}

}  // namespace

int CallNextSigaction(int iSignal, const struct sigaction* pAction, struct sigaction* pOld) {
  if (g_pfnNextSigaction != nullptr) return g_pfnNextSigaction(iSignal, pAction, pOld);
  return __sigaction(iSignal, pAction, pOld);
}

void EnsureAltStack() {
  static thread_local CAltStack altStack;
  altStack.Ensure();
}

void ActivateGuard() { g_bGuardActive.store(true, std::memory_order_release); }

void LiftGuard() { g_bGuardActive.store(false, std::memory_order_release); }

}  // namespace Base::platform::crash

namespace crash = Base::platform::crash;

extern "C" {

BASE_VISIBLE int sigaction(int iSignal, const struct sigaction* pAction,
                           struct sigaction* pOld) noexcept {
  if (pAction != nullptr && crash::IsGuarded(iSignal)) {
    if (pOld != nullptr) {
      std::memset(pOld, 0, sizeof(*pOld));
      pOld->sa_handler = SIG_DFL;
    }
    return 0;
  }
  return crash::CallNextSigaction(iSignal, pAction, pOld);
}

#define BASE_GUARDED_SIGNAL_FUNCTION(name)                                      \
  BASE_VISIBLE sighandler_t name(int iSignal, sighandler_t pHandler) noexcept { \
    if (crash::IsGuarded(iSignal)) return SIG_DFL;                              \
    static const crash::SignalFn pfnNext = crash::Next<crash::SignalFn>(#name); \
    if (pfnNext == nullptr) {                                                   \
      errno = ENOSYS;                                                           \
      return SIG_ERR;                                                           \
    }                                                                           \
    return pfnNext(iSignal, pHandler);                                          \
  }

BASE_GUARDED_SIGNAL_FUNCTION(signal)
BASE_GUARDED_SIGNAL_FUNCTION(bsd_signal)
BASE_GUARDED_SIGNAL_FUNCTION(sysv_signal)
BASE_GUARDED_SIGNAL_FUNCTION(sigset)

#undef BASE_GUARDED_SIGNAL_FUNCTION

BASE_VISIBLE int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr,
                                void* (*pfnStart)(void*), void* pArg) noexcept {
  static const crash::PthreadCreateFn pfnNext =
      crash::Next<crash::PthreadCreateFn>("pthread_create");
  if (pfnNext == nullptr) return EAGAIN;
  if (!crash::g_bGuardActive.load(std::memory_order_acquire)) {
    return pfnNext(pThread, pAttr, pfnStart, pArg);
  }
  auto* pStart = new (std::nothrow) crash::ThreadStart{pfnStart, pArg};
  if (pStart == nullptr) return EAGAIN;
  const int iResult = pfnNext(pThread, pAttr, &crash::StartWithAltStack, pStart);
  if (iResult != 0) delete pStart;
  return iResult;
}

}  // extern "C"

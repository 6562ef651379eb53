// The crash signal handlers, their alternate stacks and the guard that keeps other code from
// replacing them.
//
// Guard: the library exports its own sigaction, signal, bsd_signal, sysv_signal and sigset.
// They pass every call on to the next definition (the C library, or a sanitizer runtime in
// front of it) until the crash handler is installed; from then on a call that would change the
// handling of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT changes nothing and reports the
// default action as the previous one, the way the guarded filter call on Windows returns null.
// Raw system calls and a copy of the library loaded with RTLD_LOCAL are out of its reach.
//
// Alternate stacks: sigaltstack is per thread and not inherited, so the library's
// pthread_create gives every thread created after installation a stack of its own for the
// handler, freed when the thread ends. Threads started earlier, other than the installing
// one, have none: their crashes are dumped, except a stack overflow.
#include "platform/CrashHandler.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/posix/CrashHandlerThreads.h"
#include "platform/posix/Minidump.h"

// The C library's own entry, exported beside sigaction.
extern "C" int __sigaction(int, const struct sigaction*, struct sigaction*);

namespace Base::platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 256u << 10;

std::atomic<CrashTargetFn> g_pfnTarget{nullptr};
std::atomic<bool> g_bInstalled{false};
std::atomic<int> g_iCrashingTid{0};
std::mutex g_installMutex;

using SigactionFn = int (*)(int, const struct sigaction*, struct sigaction*);
using SignalFn = sighandler_t (*)(int, sighandler_t);
using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

template <typename T>
T Next(const char* pszName) {
  return reinterpret_cast<T>(::dlsym(RTLD_NEXT, pszName));
}

// Resolved at load; until then (another library's constructor) the C library is called.
const SigactionFn g_pfnNextSigaction = Next<SigactionFn>("sigaction");

int CallNextSigaction(int iSignal, const struct sigaction* pAction, struct sigaction* pOld) {
  if (g_pfnNextSigaction != nullptr) return g_pfnNextSigaction(iSignal, pAction, pOld);
  return __sigaction(iSignal, pAction, pOld);
}

bool IsGuarded(int iSignal) {
  if (!g_bInstalled.load(std::memory_order_acquire)) return false;
  for (int iCrash : kCrashSignals) {
    if (iCrash == iSignal) return true;
  }
  return false;
}

int Tid() { return static_cast<int>(::syscall(SYS_gettid)); }

// ---- Alternate stacks ---------------------------------------------------------------------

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
    ::munmap(m_pBase, kAltStackSize + kGuard);
  }

  void Ensure() {
    if (m_pBase != nullptr) return;
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    void* p = ::mmap(nullptr, kAltStackSize + kGuard, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return;
    ::mprotect(p, kGuard, PROT_NONE);  // an overflow of the handler faults instead of spilling
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char*>(p) + kGuard;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(p, kAltStackSize + kGuard);
      return;
    }
    m_pBase = p;
  }

 private:
  static constexpr size_t kGuard = 4096;
  void* m_pBase = nullptr;
};

void EnsureAltStack() {
  static thread_local CAltStack altStack;
  altStack.Ensure();
}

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

// ---- The crash handler --------------------------------------------------------------------

crash::CrashInfo g_crash;
CrashDumpTarget g_target;

// Puts the default action back and has the signal delivered again once the handler returns
// (it is blocked while the handler runs), so the process ends by it as if never caught.
void EndBySignal(int iSignal, ucontext_t* pContext) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  CallNextSigaction(iSignal, &action, nullptr);
  sigdelset(&pContext->uc_sigmask, iSignal);
  ::syscall(SYS_tgkill, ::getpid(), Tid(), iSignal);
}

void CrashHandler(int iSignal, siginfo_t* pInfo, void* pContextArg) {
  const int iSavedErrno = errno;
  auto* pContext = static_cast<ucontext_t*>(pContextArg);
  const int iTid = Tid();
  int iExpected = 0;
  if (!g_iCrashingTid.compare_exchange_strong(iExpected, iTid)) {
    // Another thread is writing the dump and will end the process; this one waits for that.
    if (iExpected != iTid) {
      for (;;) ::pause();
    }
    EndBySignal(iSignal, pContext);
    errno = iSavedErrno;
    return;
  }
  const CrashTargetFn pfnTarget = g_pfnTarget.load(std::memory_order_acquire);
  std::memset(&g_target, 0, sizeof(g_target));
  if (pfnTarget != nullptr && pfnTarget(&g_target) && g_target.szPath[0] != '\0') {
    // Owner-only: the dump holds the process's memory. O_TRUNC: a file of the same name is
    // replaced, never appended to (offsets inside a dump count from the file's start).
    const int iFd =
        ::open(g_target.szPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (iFd >= 0) {
      g_crash = {iSignal, pInfo, pContext, iTid};
      crash::WriteMinidump(iFd, g_crash, g_target.bFullMemory);
      ::close(iFd);
    }
  }
  EndBySignal(iSignal, pContext);
  errno = iSavedErrno;
}

bool InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second crash signal while the dump is written (a fault in the writer) is blocked, so
  // the kernel ends the process by it at once instead of re-entering.
  sigemptyset(&action.sa_mask);
  for (int iSignal : kCrashSignals) sigaddset(&action.sa_mask, iSignal);
  bool bOk = true;
  for (int iSignal : kCrashSignals) bOk = CallNextSigaction(iSignal, &action, nullptr) == 0 && bOk;
  return bOk;
}

}  // namespace

bool InstallCrashHandler(CrashTargetFn pfnTarget) {
  std::lock_guard<std::mutex> lock(g_installMutex);
  g_pfnTarget.store(pfnTarget, std::memory_order_release);
  EnsureAltStack();
  if (g_bInstalled.load(std::memory_order_acquire)) return true;
  if (!crash::InstallCaptureHandler()) return false;
  if (!InstallSignalHandlers()) return false;
  g_bInstalled.store(true, std::memory_order_release);
  return true;
}

}  // namespace Base::platform

// ---- Interposed C library functions ------------------------------------------------------

using Base::platform::CallNextSigaction;
using Base::platform::IsGuarded;

extern "C" {

__attribute__((visibility("default"))) int sigaction(int iSignal, const struct sigaction* pAction,
                                                     struct sigaction* pOld) noexcept {
  if (pAction != nullptr && IsGuarded(iSignal)) {
    if (pOld != nullptr) {
      std::memset(pOld, 0, sizeof(*pOld));
      pOld->sa_handler = SIG_DFL;
    }
    return 0;
  }
  return CallNextSigaction(iSignal, pAction, pOld);
}

#define BASE_GUARDED_SIGNAL_FUNCTION(name)                                                   \
  __attribute__((visibility("default"))) sighandler_t name(int iSignal,                      \
                                                           sighandler_t pHandler) noexcept { \
    if (IsGuarded(iSignal)) return SIG_DFL;                                                  \
    static const Base::platform::SignalFn pfnNext =                                          \
        Base::platform::Next<Base::platform::SignalFn>(#name);                               \
    if (pfnNext == nullptr) {                                                                \
      errno = ENOSYS;                                                                        \
      return SIG_ERR;                                                                        \
    }                                                                                        \
    return pfnNext(iSignal, pHandler);                                                       \
  }

BASE_GUARDED_SIGNAL_FUNCTION(signal)
BASE_GUARDED_SIGNAL_FUNCTION(bsd_signal)
BASE_GUARDED_SIGNAL_FUNCTION(sysv_signal)
BASE_GUARDED_SIGNAL_FUNCTION(sigset)

#undef BASE_GUARDED_SIGNAL_FUNCTION

__attribute__((visibility("default"))) int pthread_create(pthread_t* pThread,
                                                          const pthread_attr_t* pAttr,
                                                          void* (*pfnStart)(void*),
                                                          void* pArg) noexcept {
  static const Base::platform::PthreadCreateFn pfnNext =
      Base::platform::Next<Base::platform::PthreadCreateFn>("pthread_create");
  if (pfnNext == nullptr) return EAGAIN;
  if (!Base::platform::g_bInstalled.load(std::memory_order_acquire)) {
    return pfnNext(pThread, pAttr, pfnStart, pArg);
  }
  auto* pStart = new (std::nothrow) Base::platform::ThreadStart{pfnStart, pArg};
  if (pStart == nullptr) return EAGAIN;
  const int iResult = pfnNext(pThread, pAttr, &Base::platform::StartWithAltStack, pStart);
  if (iResult != 0) delete pStart;
  return iResult;
}

}  // extern "C"

// The crash signal handlers: one dump per process, written by the first thread that crashes,
// then the process ends by that signal as if it had never been caught.
#include "platform/CrashHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/posix/CrashHandlerGuard.h"
#include "platform/posix/CrashHandlerThreads.h"
#include "platform/posix/Minidump.h"

namespace Base::platform {

namespace {

using crash::CallNextSigaction;
using crash::kCrashSignals;

std::atomic<CrashTargetFn> g_pfnTarget{nullptr};
std::atomic<bool> g_bInstalled{false};
std::atomic<int> g_iCrashingTid{0};
std::mutex g_installMutex;

int Tid() { return static_cast<int>(::syscall(SYS_gettid)); }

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
  // Through the public entry, so that a sanitizer in front of the C library sees the handler.
  for (int iSignal : kCrashSignals) bOk = ::sigaction(iSignal, &action, nullptr) == 0 && bOk;
  return bOk;
}

}  // namespace

bool InstallCrashHandler(CrashTargetFn pfnTarget) {
  std::lock_guard<std::mutex> lock(g_installMutex);
  g_pfnTarget.store(pfnTarget, std::memory_order_release);
  crash::EnsureAltStack();
  if (g_bInstalled.load(std::memory_order_acquire)) return true;
  if (!crash::InstallCaptureHandler()) return false;
  if (!InstallSignalHandlers()) return false;
  g_bInstalled.store(true, std::memory_order_release);
  crash::ActivateGuard();
  return true;
}

}  // namespace Base::platform

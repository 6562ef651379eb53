// The crash signal handlers: one dump per process, written by the first thread that crashes,
// then the signal goes to the handler that was there before, or the process ends by it as if
// it had never been caught.
#include "platform/CrashHandler.h"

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
using crash::kCrashSignalCount;
using crash::kCrashSignals;

std::atomic<CrashTargetFn> g_pfnTarget{nullptr};
std::atomic<bool> g_bInstalled{false};
std::atomic<int> g_iCrashingTid{0};
std::mutex g_installMutex;

int Tid() { return static_cast<int>(::syscall(SYS_gettid)); }

// ---- The crash handler --------------------------------------------------------------------

crash::CrashInfo g_crash;
CrashDumpTarget g_target;

// The actions the crash signals had before the handler was installed, by position in
// kCrashSignals.
struct sigaction g_previous[kCrashSignalCount];

const struct sigaction* PreviousAction(int iSignal) {
  for (size_t i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == iSignal) return &g_previous[i];
  }
  return nullptr;
}

// True when the signal had a handler of its own before ours, rather than its default action
// or being ignored.
bool HadHandler(int iSignal) {
  const struct sigaction* pPrevious = PreviousAction(iSignal);
  return pPrevious != nullptr && pPrevious->sa_handler != SIG_DFL &&
         pPrevious->sa_handler != SIG_IGN;
}

// A fault raised by the instruction itself comes again when the handler returns; any other
// signal (abort(), kill) has to be sent again.
bool IsFault(int iSignal, const siginfo_t* pInfo) {
  return iSignal != SIGABRT && pInfo != nullptr && pInfo->si_code > 0;
}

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

// Once the handler returns, the signal reaches the handler that was installed before ours,
// with its own mask and flags, as if ours had never been there: a fault by running into it
// again, any other signal sent again with the same information.
void RedeliverToPrevious(int iSignal, siginfo_t* pInfo, ucontext_t* pContext) {
  sigdelset(&pContext->uc_sigmask, iSignal);
  if (IsFault(iSignal, pInfo)) return;
  ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), Tid(), iSignal, pInfo);
}

// After the dump: the crash signals get back the actions they had before, the guard is lifted
// (the earlier handler may well set a default action and raise the signal again), and the
// threads held for the dump go on.
void HandOnToPreviousHandlers() {
  crash::LiftGuard();
  for (size_t i = 0; i < kCrashSignalCount; ++i) {
    ::sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  }
  crash::ReleaseParkedThreads();
}

void WriteDump(int iSignal, siginfo_t* pInfo, ucontext_t* pContext, int iTid) {
  const CrashTargetFn pfnTarget = g_pfnTarget.load(std::memory_order_acquire);
  std::memset(&g_target, 0, sizeof(g_target));
  g_target.file = kNoSafeFile;
  if (pfnTarget == nullptr || !pfnTarget(&g_target)) return;
  g_crash = {iSignal, pInfo, pContext, iTid};
  const bool bWhole =
      crash::WriteMinidump(static_cast<int>(g_target.file), g_crash, g_target.bFullMemory);
  SafeCloseFile(g_target.file);
  // A dump cut short (a full disk) is no dump: it would only take the space and a place among
  // the dumps that are kept.
  if (!bWhole) SafeUnlink(g_target.szPath);
}

// A thread that crashes while another writes the dump keeps its own fault for the dump and
// waits; once the dump has been handed on, its own signal goes the same way.
void WaitForTheDump(int iSignal, siginfo_t* pInfo, ucontext_t* pContext, int iTid) {
  crash::NoteSecondaryCrash(iTid, pContext);
  // Blocked on entry so that a capture could not come before the fault was noted.
  sigset_t capture;
  sigemptyset(&capture);
  if (crash::CaptureSignal() != 0) sigaddset(&capture, crash::CaptureSignal());
  ::pthread_sigmask(SIG_UNBLOCK, &capture, nullptr);
  crash::ParkUntilReleased();
  RedeliverToPrevious(iSignal, pInfo, pContext);
}

void CrashHandler(int iSignal, siginfo_t* pInfo, void* pContextArg) {
  const int iSavedErrno = errno;
  auto* pContext = static_cast<ucontext_t*>(pContextArg);
  const int iTid = Tid();
  int iExpected = 0;
  if (!g_iCrashingTid.compare_exchange_strong(iExpected, iTid)) {
    if (iExpected != iTid) {
      WaitForTheDump(iSignal, pInfo, pContext, iTid);
    } else {
      EndBySignal(iSignal, pContext);
    }
    errno = iSavedErrno;
    return;
  }
  WriteDump(iSignal, pInfo, pContext, iTid);
  if (HadHandler(iSignal)) {
    HandOnToPreviousHandlers();
    RedeliverToPrevious(iSignal, pInfo, pContext);
  } else {
    EndBySignal(iSignal, pContext);
  }
  errno = iSavedErrno;
}

bool InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second crash signal while the dump is written (a fault in the writer) is blocked, so
  // the kernel ends the process by it at once instead of re-entering. So is the capture
  // signal, until a thread that crashed meanwhile has noted its fault.
  sigemptyset(&action.sa_mask);
  for (int iSignal : kCrashSignals) sigaddset(&action.sa_mask, iSignal);
  if (crash::CaptureSignal() != 0) sigaddset(&action.sa_mask, crash::CaptureSignal());
  bool bOk = true;
  // Through the public entry, so that a sanitizer in front of the C library sees the handler.
  for (size_t i = 0; i < kCrashSignalCount; ++i) {
    bOk = ::sigaction(kCrashSignals[i], &action, &g_previous[i]) == 0 && bOk;
  }
  return bOk;
}

}  // namespace

// The handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT run on an alternate stack (one
// for the calling thread and for every thread created later), with a thread-capture signal that
// the host does not use (none when all are taken) and a guard against later changes of those
// signals by other code. After the dump the signal goes to the handler those signals had before
// the first call: their handlers are put back, the guard is lifted and the signal delivered to
// them again. When the signal had its default action (or was ignored) the process ends by it
// with its default action.
bool InstallCrashHandler(CrashTargetFn pfnTarget) {
  std::lock_guard<std::mutex> lock(g_installMutex);
  g_pfnTarget.store(pfnTarget, std::memory_order_release);
  crash::EnsureAltStack();
  if (g_bInstalled.load(std::memory_order_acquire)) return true;
  crash::RememberOriginalEnvironment();
  // Without a free capture signal the dump still describes the other threads, less fully.
  crash::InstallCaptureHandler();
  if (!InstallSignalHandlers()) return false;
  g_bInstalled.store(true, std::memory_order_release);
  crash::ActivateGuard();
  return true;
}

}  // namespace Base::platform

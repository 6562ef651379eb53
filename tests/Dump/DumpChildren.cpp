// Children for the crash tests: each applies the dump settings named in its arguments, installs
// the crash handler and crashes in the way its first argument names.
//
// Arguments: action, then any of "full", "path=DIR", "count=MODE:N" (MODE 1 full, 0 small),
// "guard" (tries to replace the SIGSEGV handler after installation), "env=NAME=VALUE" (sets
// a variable; an empty value removes it), "setenv=NAME" and "putenv=NAME" (give a variable the
// value kSetEnvMarker through that call), "zone=TZ" (sets TZ once the handler is installed),
// "prev=exit" or "prev=reraise" (installs a handler of
// the crash signal before the crash handler: one that exits with kPreviousHandlerExitCode, or
// one that restores the default action and raises the signal again), "rthost" (uses two
// real-time signals as a host would before the crash handler is installed: a handler on one,
// the other blocked to be waited for).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "Base/DumpUtil.h"
#include "tests/Dump/DumpChildren.h"
#include "tests/support/Peer.h"

extern "C" {

// The crashing functions keep their own frames, so a debugger names them in the backtrace.
// The sanitizers would report the null store themselves instead of letting it fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) void BaseDumpTestCrashByNullWrite() {
  volatile int* volatile pTarget = nullptr;
  *pTarget = 42;
}

__attribute__((noinline)) void BaseDumpTestCrashByAbort() { std::abort(); }

__attribute__((noinline)) void BaseDumpTestCrashByUncaughtThrow() {
  throw std::runtime_error("nobody catches this");
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void
BaseDumpTestCrashOnSecondThread() {
  volatile int* volatile pTarget = nullptr;
  *pTarget = 43;
}

volatile int g_iZero = 0;

__attribute__((noinline, no_sanitize("undefined"))) int BaseDumpTestDivideByZero() {
  volatile int iNumerator = 7;
  return iNumerator / g_iZero;
}

__attribute__((noinline)) void BaseDumpTestTrap() { __builtin_trap(); }

volatile int g_iNeverReached = -1;

// Recurses until the thread's stack runs out.
__attribute__((noinline, no_sanitize("address", "undefined"))) int BaseDumpTestOverflowStack(
    int iDepth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(iDepth);
  if (iDepth == g_iNeverReached) return 0;
  return BaseDumpTestOverflowStack(iDepth + 1) + frame[0];
}

// Two threads that fault at once: the first while the second is on its way to its own fault.
// Not instrumented for races: both write to the same (null) address.
__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void
BaseDumpTestCrashFirstAtOnce() {
  volatile int* volatile pTarget = nullptr;
  *pTarget = 44;
}

__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void
BaseDumpTestCrashSecondAtOnce() {
  volatile int* volatile pTarget = nullptr;
  *pTarget = 45;
}

}  // extern "C"

namespace {

// Kept reachable so that the full dump has it on the heap; the small dump must not.
volatile char* g_pHeapMarker = nullptr;

void OtherHandler(int) { std::_Exit(kOtherHandlerExitCode); }

int g_iCrashSignal = 0;

// Installed before the crash handler: it must get the signal after the dump, with the
// signal's own information (a fault's, or that of the thread that raised it).
void PreviousHandlerExits(int iSignal, siginfo_t* pInfo, void*) {
  const bool bOwnInfo =
      pInfo->si_code > 0 || (pInfo->si_code == SI_TKILL && pInfo->si_pid == getpid());
  std::_Exit(iSignal == g_iCrashSignal && bOwnInfo ? kPreviousHandlerExitCode
                                                   : kPreviousHandlerWrongInfo);
}

// As a crash reporter of the host ends: default action back, the signal again.
void PreviousHandlerReraises(int iSignal) {
  std::signal(iSignal, SIG_DFL);
  std::raise(iSignal);
}

void InstallPreviousHandler(const std::string& kind, int iSignal) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (kind == "exit") {
    action.sa_sigaction = &PreviousHandlerExits;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = &PreviousHandlerReraises;
  }
  sigaction(iSignal, &action, nullptr);
}

std::atomic<bool> g_bHostSignalSeen{false};

void HostSignalHandler(int) { g_bHostSignalSeen = true; }

// The host's real-time signals: a handler on SIGRTMIN + 6 and SIGRTMAX blocked for sigwait.
void UseRealTimeSignalsAsAHost() {
  struct sigaction action {};
  action.sa_handler = &HostSignalHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMIN + 6, &action, nullptr);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGRTMAX);
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);
}

// True when the host's signals are still the host's after the crash handler was installed.
bool HostKeptItsSignals() {
  struct sigaction current {};
  sigaction(SIGRTMAX, nullptr, &current);
  if (current.sa_handler != SIG_DFL) return false;
  std::raise(SIGRTMIN + 6);
  return g_bHostSignalSeen;
}

int CrashSignalOf(const std::string& action) {
  if (action == "abort" || action == "throw") return SIGABRT;
  if (action == "fpe") return SIGFPE;
  if (action == "trap") return SIGILL;
  if (action == "bus") return SIGBUS;
  return SIGSEGV;
}

// The main thread's stack is limited, so that it overflows soon even where the limit is lifted.
void LimitMainStack() {
  rlimit limit{};
  getrlimit(RLIMIT_STACK, &limit);
  const rlim_t kLimit = 8u << 20;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kLimit) {
    limit.rlim_cur = kLimit;
    setrlimit(RLIMIT_STACK, &limit);
  }
}

// Both threads crash: the second blocks the real-time signals and waits, so it is still on its
// way to its own fault when the first one's dump asks it for its registers.
void CrashTwoThreadsAtOnce() {
  std::atomic<bool> bReady{false};
  std::thread second([&bReady] {
    sigset_t realTime;
    sigemptyset(&realTime);
    for (int iSignal = SIGRTMIN; iSignal <= SIGRTMAX; ++iSignal) sigaddset(&realTime, iSignal);
    pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
    bReady = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    BaseDumpTestCrashSecondAtOnce();
  });
  while (!bReady) std::this_thread::yield();
  BaseDumpTestCrashFirstAtOnce();
  second.join();
}

}  // namespace

// Gives the variable the value kSetEnvMarker with setenv, or with putenv on a text of its own
// that the program keeps. The marker is composed where nothing else keeps it afterwards.
void SetMarkerVariable(const std::string& name, bool bPutEnv) {
  char szText[128] = {};
  const size_t iName = name.size();
  const size_t iMarker = std::strlen(kSetEnvMarker);
  if (iName + 1 + iMarker >= sizeof(szText)) return;
  std::memcpy(szText, name.data(), iName);
  szText[iName] = '=';
  std::memcpy(szText + iName + 1, kSetEnvMarker, iMarker);
  if (bPutEnv) {
    char* pKept = static_cast<char*>(std::malloc(sizeof(szText)));
    if (pKept == nullptr) return;
    std::memcpy(pKept, szText, sizeof(szText));
    putenv(pKept);
  } else {
    setenv(name.c_str(), szText + iName + 1, 1);
  }
  explicit_bzero(szText, sizeof(szText));
}

BASE_TEST_PEER(DumpCrashChild) {
  if (args.empty()) return 2;
  bool bGuard = false;
  bool bRealTimeHost = false;
  g_iCrashSignal = CrashSignalOf(args[0]);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("prev=", 0) == 0) {
      InstallPreviousHandler(arg.substr(5), g_iCrashSignal);
    } else if (arg == "rthost") {
      bRealTimeHost = true;
      UseRealTimeSignalsAsAHost();
    } else if (arg == "full") {
      Base::DumpUtil::SetDumpParam(true);
    } else if (arg.rfind("path=", 0) == 0) {
      Base::DumpUtil::SetDumpPath(arg.c_str() + 5);
    } else if (arg.rfind("count=", 0) == 0) {
      Base::DumpUtil::SetDumpNumber(arg[6] == '1', std::atoi(arg.c_str() + 8));
    } else if (arg == "guard") {
      bGuard = true;
    } else if (arg.rfind("env=", 0) == 0) {
      const size_t iEq = arg.find('=', 4);
      const std::string name = arg.substr(4, iEq - 4);
      const std::string value = iEq == std::string::npos ? "" : arg.substr(iEq + 1);
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    } else if (arg.rfind("setenv=", 0) == 0 || arg.rfind("putenv=", 0) == 0) {
      SetMarkerVariable(arg.substr(7), arg[0] == 'p');
    }
  }
  auto* pMarker = new char[64];
  std::strcpy(pMarker, kHeapMarker);
  g_pHeapMarker = pMarker;

  Base::DumpUtil::RunCrashHandler();
  for (const std::string& arg : args) {
    if (arg.rfind("zone=", 0) == 0) setenv("TZ", arg.c_str() + 5, 1);
  }
  if (bGuard && std::signal(SIGSEGV, &OtherHandler) != SIG_DFL) return 3;
  if (bRealTimeHost && !HostKeptItsSignals()) return kHostSignalTakenExitCode;

  const std::string& action = args[0];
  if (action == "null") BaseDumpTestCrashByNullWrite();
  if (action == "abort") BaseDumpTestCrashByAbort();
  if (action == "throw") BaseDumpTestCrashByUncaughtThrow();
  if (action == "thread") {
    std::thread crasher(&BaseDumpTestCrashOnSecondThread);
    crasher.join();
  }
  if (action == "fpe") return BaseDumpTestDivideByZero();
  if (action == "trap") BaseDumpTestTrap();
  if (action == "bus") std::raise(SIGBUS);
  if (action == "overflow") {
    std::thread crasher([] { BaseDumpTestOverflowStack(0); });
    crasher.join();
  }
  if (action == "mainoverflow") {
    LimitMainStack();
    BaseDumpTestOverflowStack(0);
  }
  if (action == "twocrash") CrashTwoThreadsAtOnce();
  return 4;  // no crash happened
}

// Children for the crash tests: each applies the dump settings named in its arguments, installs
// the crash handler and crashes in the way its first argument names.
//
// Arguments: action, then any of "full", "path=DIR", "count=MODE:N" (MODE 1 full, 0 small),
// "guard" (tries to replace the SIGSEGV handler after installation), "env=NAME=VALUE" (sets
// a variable; an empty value removes it).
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

}  // extern "C"

namespace {

// Kept reachable so that the full dump has it on the heap; the small dump must not.
volatile char* g_pHeapMarker = nullptr;

void OtherHandler(int) { std::_Exit(kOtherHandlerExitCode); }

}  // namespace

BASE_TEST_PEER(DumpCrashChild) {
  if (args.empty()) return 2;
  bool bGuard = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "full") {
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
    }
  }
  auto* pMarker = new char[64];
  std::strcpy(pMarker, kHeapMarker);
  g_pHeapMarker = pMarker;

  Base::DumpUtil::RunCrashHandler();
  if (bGuard && std::signal(SIGSEGV, &OtherHandler) != SIG_DFL) return 3;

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
  return 4;  // no crash happened
}

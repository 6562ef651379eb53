#include "platform/ThreadExit.h"

namespace Base::platform {

namespace {

// The C++ runtime runs thread_local destructors as the thread ends and keeps the library
// loaded until then.
struct CThreadExitCall {
  void (*pfn)() = nullptr;
  ~CThreadExitCall() {
    if (pfn != nullptr) pfn();
  }
};

}  // namespace

bool CallAtThreadExit(void (*pfnAtExit)()) noexcept {
  try {
    static thread_local CThreadExitCall call;
    call.pfn = pfnAtExit;
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace Base::platform

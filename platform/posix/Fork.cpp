#include "platform/Fork.h"

#include <pthread.h>

namespace Base::platform {

// The C library drops the handlers of a shared object when it is unloaded.
bool HoldAcrossFork(void (*pfnBefore)(), void (*pfnAfter)()) noexcept {
  return pthread_atfork(pfnBefore, pfnAfter, pfnAfter) == 0;
}

}  // namespace Base::platform

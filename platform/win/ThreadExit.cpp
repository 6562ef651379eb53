#include "platform/ThreadExit.h"

namespace Base::platform {

// A thread_local destructor in this DLL runs from the thread's detach notification, under the
// loader's lock; with one registered, a loop thread that ended while its owner started the next
// one left both waiting for good (seen under the stress of a loop stopped and restarted). Fibre
// storage callbacks would call into the DLL after it is unloaded. So no per-thread work at exit
// is offered here.
bool CallAtThreadExit(void (*)()) noexcept { return false; }

}  // namespace Base::platform

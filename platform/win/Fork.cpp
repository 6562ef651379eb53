#include "platform/Fork.h"

namespace Base::platform {

// A new process starts from its program, never as a copy of a running one.
bool HoldAcrossFork(void (*)(), void (*)()) noexcept { return true; }

}  // namespace Base::platform

// Keeping the library's own locks usable in a child process made by fork().
#pragma once

namespace Base::platform {

// Arranges for pfnBefore to run on the thread that calls fork(), just before the process is
// copied, and for pfnAfter to run on it just after, in the parent and in the child. A lock that
// pfnBefore takes and pfnAfter releases is thus never copied held by a thread the child does not
// have. The arrangement lasts as long as the library stays loaded and is never taken back; make
// it once. False when it could not be made (the caller then keeps such locks out of a child's
// way by other means). Where processes are not copied (Windows) there is nothing to arrange and
// the answer is true.
bool HoldAcrossFork(void (*pfnBefore)(), void (*pfnAfter)()) noexcept;

}  // namespace Base::platform

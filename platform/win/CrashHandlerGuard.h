// The guard that keeps other code from replacing the crash filter. Private to platform/win.
#pragma once

namespace Base::platform::crash {

// Overwrites the start of SetUnhandledExceptionFilter wherever a module can reach it (kernel32's
// export, kernelbase's implementation behind it, the error-handling API sets that resolve to
// it) with a jump to a function that ignores its argument and returns null, so that no later
// call in the process changes the top-level filter. Silent: a route that cannot be found or
// made writable is left as it is.
void GuardFilterAgainstChanges();

}  // namespace Base::platform::crash

// A client module of the library, built as its own shared object for the tests.
#pragma once

#define LOOP_MODULE_API __attribute__((visibility("default")))

namespace loopmodule {

// The module's view of the named loops' instances.
LOOP_MODULE_API void* MainLoopInstance();
LOOP_MODULE_API void* NotifyLoopInstance();
// Posts an exit task to the main loop from inside this module. True when the post was taken.
LOOP_MODULE_API bool PostExitTaskToMainLoop();

}  // namespace loopmodule

/*
 * Exposes the addresses of the message loop singletons as this module sees them, and posts an exit
 * task to the main loop's instance.
 */
#include "tests/MessageLoop/helper/LoopModule.h"

#include "Base/MessageLoop.h"

namespace loopmodule {

void* MainLoopInstance() { return singleton<Base::CMessageLoop>::instance(); }

void* NotifyLoopInstance() { return singleton<Base::CMessageLoopForNotify>::instance(); }

bool PostExitTaskToMainLoop() {
  return singleton<Base::CMessageLoop>::instance()->PostTask(Base::CMessageLoop::MakeExitTask());
}

}  // namespace loopmodule

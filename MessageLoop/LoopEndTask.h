// The tasks that end a loop (the quit task of every loop and the main loop's exit task) share
// this base so the engine can recognise them.
#pragma once

#include "Base/MessageLoop.h"

namespace Base {
namespace details {

// The ordinary-queue backlog rule never discards these: a posted quit always stops its loop once
// the tasks before it have had their turn, so a Quit() that waits for the thread cannot hang.
class CLoopEndTask : public CTask {
 public:
  CLoopEndTask();
  ~CLoopEndTask() override;
};

// Whether pTask ends a loop. Cheap while no such task exists anywhere, which is nearly always:
// a loop that discards tasks in bulk asks this of each one.
bool IsLoopEndTask(CTask* pTask);

}  // namespace details
}  // namespace Base

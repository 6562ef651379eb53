#include <atomic>

#include "Base/MessageLoop.h"
#include "MessageLoop/LoopEndTask.h"

namespace Base {

// Out of line so the virtual tables and type information live once, in the library.
CTask::~CTask() {}

CCancelableTask::~CCancelableTask() {}

CDelayTask::~CDelayTask() {}

bool CDelayTask::IsStillDelay() { return m_bStillDelay; }

namespace details {

namespace {

// Loop-ending tasks alive in the process. The loop that asks about a task got it from the task's
// poster, so the count already includes it.
std::atomic<int> g_iLiveLoopEndTasks{0};

}  // namespace

CLoopEndTask::CLoopEndTask() { g_iLiveLoopEndTasks.fetch_add(1, std::memory_order_relaxed); }

CLoopEndTask::~CLoopEndTask() { g_iLiveLoopEndTasks.fetch_sub(1, std::memory_order_relaxed); }

bool IsLoopEndTask(CTask* pTask) {
  if (g_iLiveLoopEndTasks.load(std::memory_order_relaxed) == 0) return false;
  return dynamic_cast<CLoopEndTask*>(pTask) != nullptr;
}

}  // namespace details
}  // namespace Base

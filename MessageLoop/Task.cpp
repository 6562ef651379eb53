#include "Base/MessageLoop.h"
#include "MessageLoop/LoopEndTask.h"

namespace Base {

// Out of line so the virtual tables and type information live once, in the library.
CTask::~CTask() {}

CCancelableTask::~CCancelableTask() {}

CDelayTask::~CDelayTask() {}

bool CDelayTask::IsStillDelay() { return m_bStillDelay; }

namespace details {

CLoopEndTask::~CLoopEndTask() {}

bool IsLoopEndTask(CTask* pTask) { return dynamic_cast<CLoopEndTask*>(pTask) != nullptr; }

}  // namespace details
}  // namespace Base

// The C interface's tasks: a host's run callback with its context and name, released exactly
// once when the loop deletes the task, run or not.
#pragma once

#include "Base/MessageLoop.h"
#include "Base/c/Loop.h"
#include "MessageLoop/HostNamedTask.h"

namespace Base {
namespace capi {

// The host task's name on the thread running it, for base_loop_CurrentTaskName.
class CCurrentTaskName {
 public:
  explicit CCurrentTaskName(const char* pszName);
  ~CCurrentTaskName();
  CCurrentTaskName(const CCurrentTaskName&) = delete;
  CCurrentTaskName& operator=(const CCurrentTaskName&) = delete;
  static const char* Get();

 private:
  const char* m_pszPrevious;
};

// Runs the callback; a BASE_E_CALLBACK from it leaves Run() as an exception.
int32_t RunHostCallback(const base_task& task);

// The name the loop's reports give a host task: the host's, or a fixed one when it gave none.
inline const char* HostNameOf(const base_task& task) {
  return task.name != nullptr ? task.name : "(unnamed host task)";
}

class CCallbackTask : public details::CHostNamedTask {
 public:
  explicit CCallbackTask(const base_task& task) : m_task(task) {}
  ~CCallbackTask() override {
    if (m_task.release != nullptr) m_task.release(m_task.context);
  }
  bool Run() override {
    RunHostCallback(m_task);
    return true;
  }
  const char* HostTaskName() const override { return HostNameOf(m_task); }

 private:
  base_task m_task;
};

// The loop holds it as a CDelayTask; the host's name is found by a cross-cast to the second base.
class CCallbackDelayTask : public CDelayTask, public details::CHostNamedTask {
 public:
  explicit CCallbackDelayTask(const base_task& task) : m_task(task) {}
  ~CCallbackDelayTask() override {
    if (m_task.release != nullptr) m_task.release(m_task.context);
  }
  bool Run() override {
    m_bStillDelay = RunHostCallback(m_task) == BASE_TASK_STILL_DELAY;
    return true;
  }
  const char* HostTaskName() const override { return HostNameOf(m_task); }

 private:
  base_task m_task;
};

}  // namespace capi
}  // namespace Base

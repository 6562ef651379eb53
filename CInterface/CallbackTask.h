// The C interface's tasks: a host's run callback with its context and name, released exactly
// once when the loop deletes the task, run or not.
#pragma once

#include "Base/MessageLoop.h"
#include "Base/c/Loop.h"
#include "MessageLoop/TaskTypeName.h"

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

class CCallbackTask : public CTask, public details::CTaskTypeName {
 public:
  explicit CCallbackTask(const base_task& task) : CTaskTypeName(task.name), m_task(task) {}
  ~CCallbackTask() override {
    if (m_task.release != nullptr) m_task.release(m_task.context);
  }
  bool Run() override {
    RunHostCallback(m_task);
    return true;
  }

 private:
  base_task m_task;
};

class CCallbackDelayTask : public CDelayTask, public details::CTaskTypeName {
 public:
  explicit CCallbackDelayTask(const base_task& task) : CTaskTypeName(task.name), m_task(task) {}
  ~CCallbackDelayTask() override {
    if (m_task.release != nullptr) m_task.release(m_task.context);
  }
  bool Run() override {
    m_bStillDelay = RunHostCallback(m_task) == BASE_TASK_STILL_DELAY;
    return true;
  }

 private:
  base_task m_task;
};

}  // namespace capi
}  // namespace Base

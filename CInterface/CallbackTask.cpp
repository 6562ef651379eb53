#include "CInterface/CallbackTask.h"

#include "CInterface/Guard.h"

namespace Base {
namespace capi {
namespace {
thread_local const char* t_pszCurrentTaskName = nullptr;
}  // namespace

CCurrentTaskName::CCurrentTaskName(const char* pszName) : m_pszPrevious(t_pszCurrentTaskName) {
  t_pszCurrentTaskName = pszName;
}

CCurrentTaskName::~CCurrentTaskName() { t_pszCurrentTaskName = m_pszPrevious; }

const char* CCurrentTaskName::Get() { return t_pszCurrentTaskName; }

int32_t RunHostCallback(const base_task& task) {
  int32_t iResult;
  {
    CCurrentTaskName name(task.name);
    iResult = task.run(task.context);
  }
  if (iResult == BASE_E_CALLBACK) throw CCallbackFailed();
  return iResult;
}

}  // namespace capi
}  // namespace Base

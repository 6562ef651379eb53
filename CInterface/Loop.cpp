// Loops behind the C interface. A handle is either a loop it owns or one of the six named
// loops, reached through its singleton at every call so that a freed named loop is made again
// as singleton<T>::instance() makes it for C++ callers.
#include <boost/thread/exceptions.hpp>
#include <memory>

#include "Base/MessageLoop.h"
#include "Base/c/Loop.h"
#include "CInterface/CallbackTask.h"
#include "CInterface/Guard.h"

using Base::CMessageLoopBase;
using Base::CMessageLoopMainThread;
using Base::CMessageLoopWorkThread;
using Base::capi::Guarded;

struct base_loop {
  std::unique_ptr<CMessageLoopMainThread> pMain;
  std::unique_ptr<CMessageLoopWorkThread> pWorker;
  int32_t iNamed = -1;
};

namespace {

base_loop g_named[6] = {
    {nullptr, nullptr, BASE_LOOP_MAIN},     {nullptr, nullptr, BASE_LOOP_CLEANUP},
    {nullptr, nullptr, BASE_LOOP_NETSDK},   {nullptr, nullptr, BASE_LOOP_NOTIFY},
    {nullptr, nullptr, BASE_LOOP_REGISTER}, {nullptr, nullptr, BASE_LOOP_SENDLINKINFO}};

bool IsNamed(int32_t which) { return which >= BASE_LOOP_MAIN && which <= BASE_LOOP_SENDLINKINFO; }

CMessageLoopWorkThread* NamedWorker(int32_t which) {
  switch (which) {
    case BASE_LOOP_CLEANUP:
      return singleton<Base::CMessageLoopForCleanup>::instance();
    case BASE_LOOP_NETSDK:
      return singleton<Base::CMessageLoopForNetSDK>::instance();
    case BASE_LOOP_NOTIFY:
      return singleton<Base::CMessageLoopForNotify>::instance();
    case BASE_LOOP_REGISTER:
      return singleton<Base::CMessageLoopForRegister>::instance();
    case BASE_LOOP_SENDLINKINFO:
      return singleton<Base::CMessageLoopForSendLinkInfo>::instance();
    default:
      return nullptr;
  }
}

CMessageLoopMainThread* MainOf(base_loop* pLoop) {
  if (pLoop->iNamed == BASE_LOOP_MAIN) return singleton<Base::CMessageLoop>::instance();
  return pLoop->pMain.get();
}

CMessageLoopWorkThread* WorkerOf(base_loop* pLoop) {
  if (pLoop->iNamed > BASE_LOOP_MAIN) return NamedWorker(pLoop->iNamed);
  return pLoop->pWorker.get();
}

CMessageLoopBase* LoopOf(base_loop* pLoop) {
  if (pLoop->pMain) return pLoop->pMain.get();
  if (pLoop->pWorker) return pLoop->pWorker.get();
  if (pLoop->iNamed == BASE_LOOP_MAIN) return singleton<Base::CMessageLoop>::instance();
  return NamedWorker(pLoop->iNamed);
}

void Release(const base_task* pTask) {
  if (pTask != nullptr && pTask->release != nullptr) pTask->release(pTask->context);
}

// The task is the loop's from here on: every path releases it exactly once.
template <typename TaskClass, typename Post>
base_result PostWith(base_loop* pLoop, const base_task* pTask, Post post) {
  if (pLoop == nullptr || pTask == nullptr || pTask->run == nullptr) {
    Release(pTask);
    return BASE_E_INVALID_ARG;
  }
  CMessageLoopBase* pBase = nullptr;
  const base_result iFound = Guarded([&] {
    pBase = LoopOf(pLoop);
    return BASE_OK;
  });
  TaskClass* pHostTask = iFound == BASE_OK ? new (std::nothrow) TaskClass(*pTask) : nullptr;
  if (pHostTask == nullptr) {
    Release(pTask);
    return iFound == BASE_OK ? BASE_E_NO_MEMORY : iFound;
  }
  return post(pBase, pHostTask) ? BASE_OK : BASE_E_REFUSED;
}

template <typename F>
base_result WithLoop(base_loop* pLoop, F fn) {
  if (pLoop == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return fn(LoopOf(pLoop)); });
}

}  // namespace

extern "C" {

base_result BASE_CALL base_loop_CreateWorkThread(base_loop** ppLoop) {
  if (ppLoop == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    auto pLoop = std::make_unique<base_loop>();
    pLoop->pWorker = std::make_unique<CMessageLoopWorkThread>();
    *ppLoop = pLoop.release();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_CreateMainThread(base_loop** ppLoop) {
  if (ppLoop == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    auto pLoop = std::make_unique<base_loop>();
    pLoop->pMain = std::make_unique<CMessageLoopMainThread>();
    *ppLoop = pLoop.release();
    return BASE_OK;
  });
}

void BASE_CALL base_loop_Destroy(base_loop* pLoop) {
  if (pLoop == nullptr || IsNamed(pLoop->iNamed)) return;
  delete pLoop;
}

base_result BASE_CALL base_loop_GetNamed(int32_t which, base_loop** ppLoop) {
  if (!IsNamed(which) || ppLoop == nullptr) return BASE_E_INVALID_ARG;
  *ppLoop = &g_named[which];
  return BASE_OK;
}

base_result BASE_CALL base_loop_FreeNamed(int32_t which) {
  if (!IsNamed(which)) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    switch (which) {
      case BASE_LOOP_MAIN:
        singleton<Base::CMessageLoop>::free();
        break;
      case BASE_LOOP_CLEANUP:
        singleton<Base::CMessageLoopForCleanup>::free();
        break;
      case BASE_LOOP_NETSDK:
        singleton<Base::CMessageLoopForNetSDK>::free();
        break;
      case BASE_LOOP_NOTIFY:
        singleton<Base::CMessageLoopForNotify>::free();
        break;
      case BASE_LOOP_REGISTER:
        singleton<Base::CMessageLoopForRegister>::free();
        break;
      default:
        singleton<Base::CMessageLoopForSendLinkInfo>::free();
        break;
    }
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_Start(base_loop* pLoop) {
  if (pLoop == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    if (CMessageLoopMainThread* pMain = MainOf(pLoop))
      return pMain->Start() ? BASE_OK : BASE_E_STATE;
    try {
      return WorkerOf(pLoop)->Start() ? BASE_OK : BASE_E_STATE;
    } catch (const boost::thread_resource_error&) {
      return BASE_E_NO_RESOURCES;
    }
  });
}

base_result BASE_CALL base_loop_Run(base_loop* pLoop) {
  if (pLoop == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    CMessageLoopMainThread* pMain = MainOf(pLoop);
    if (pMain == nullptr) return BASE_E_INVALID_ARG;
    pMain->Run();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_Stop(base_loop* pLoop) {
  return WithLoop(pLoop, [](CMessageLoopBase* pBase) {
    pBase->Stop();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_Quit(base_loop* pLoop) {
  return WithLoop(pLoop, [](CMessageLoopBase* pBase) {
    pBase->Quit();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_PostTask(base_loop* pLoop, const base_task* pTask) {
  return PostWith<Base::capi::CCallbackTask>(
      pLoop, pTask, [](CMessageLoopBase* pBase, Base::CTask* p) { return pBase->PostTask(p); });
}

base_result BASE_CALL base_loop_PostPriorityTask(base_loop* pLoop, const base_task* pTask) {
  return PostWith<Base::capi::CCallbackTask>(
      pLoop, pTask,
      [](CMessageLoopBase* pBase, Base::CTask* p) { return pBase->PostPriorityTask(p); });
}

base_result BASE_CALL base_loop_PostDelayTask(base_loop* pLoop, const base_task* pTask) {
  return PostWith<Base::capi::CCallbackDelayTask>(
      pLoop, pTask,
      [](CMessageLoopBase* pBase, Base::CDelayTask* p) { return pBase->PostDelayTask(p); });
}

base_result BASE_CALL base_loop_PostExitTask(base_loop* pLoop) {
  return WithLoop(pLoop, [](CMessageLoopBase* pBase) {
    return pBase->PostTask(Base::CMessageLoop::MakeExitTask()) ? BASE_OK : BASE_E_REFUSED;
  });
}

base_result BASE_CALL base_loop_GetWorkTaskCount(base_loop* pLoop, uint32_t* pCount) {
  if (pCount == nullptr) return BASE_E_INVALID_ARG;
  return WithLoop(pLoop, [&](CMessageLoopBase* pBase) {
    *pCount = pBase->GetWorkTaskCount();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_GetWorkDelayTaskCount(base_loop* pLoop, uint32_t* pCount) {
  if (pCount == nullptr) return BASE_E_INVALID_ARG;
  return WithLoop(pLoop, [&](CMessageLoopBase* pBase) {
    *pCount = pBase->GetWorkDelayTaskCount();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_GetPriorityTaskCount(base_loop* pLoop, uint32_t* pCount) {
  if (pCount == nullptr) return BASE_E_INVALID_ARG;
  return WithLoop(pLoop, [&](CMessageLoopBase* pBase) {
    *pCount = pBase->GetPriorityTaskCount();
    return BASE_OK;
  });
}

base_result BASE_CALL base_loop_GetRunThreadID(base_loop* pLoop, int32_t* pId) {
  if (pId == nullptr) return BASE_E_INVALID_ARG;
  return WithLoop(pLoop, [&](CMessageLoopBase* pBase) {
    *pId = pBase->GetRunThreadID();
    return BASE_OK;
  });
}

const char* BASE_CALL base_loop_CurrentTaskName(void) {
  return Base::capi::CCurrentTaskName::Get();
}

}  // extern "C"

// Tasks and message loops (header-only, over the C interface; see Base/HostBridge.h): the
// classes and members of the library's own Base/MessageLoop.h, with its behaviour, for hosts
// built by another compiler than the library. A task is the host's object: the loop calls its
// Run() and deletes it with the host's own delete, on the loop's thread (or where a refused post
// or a stopping loop drops it).
//
// An exception from a task's Run() ends the loop's Run() as with the library's headers: where
// the host itself serves the loop (CMessageLoopMainThread::Run), it is carried across the C
// interface and thrown again from Run(); on a worker loop's own thread it ends the process
// (std::terminate), as a throwing task ends it there with the library's own headers.
#pragma once

#include <cstdint>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Loop.h"

namespace Base {
inline namespace host_v1 {

class CTask {
 public:
  CTask() {}
  CTask(const CTask&) {}
  CTask& operator=(const CTask&) { return *this; }
  virtual ~CTask() {}
  // The loop ignores the result.
  virtual bool Run() = 0;
  // The name the loop's reports and traces give this task's type: by default the type's own
  // name as the host's compiler spells it. The text must live as long as the task.
  virtual const char* TaskTypeName() const { return typeid(*this).name(); }
};

class CCancelableTask : public CTask {
 public:
  CCancelableTask() {}
  CCancelableTask(const CCancelableTask&) : CTask() {}
  CCancelableTask& operator=(const CCancelableTask&) { return *this; }
  ~CCancelableTask() override {}
  bool Run() override = 0;
  virtual void Cancel() = 0;
};

class CDelayTask : public CTask {
 public:
  CDelayTask() : m_bStillDelay(true) {}
  CDelayTask(const CDelayTask& other) : CTask(), m_bStillDelay(other.m_bStillDelay) {}
  CDelayTask& operator=(const CDelayTask& other) {
    m_bStillDelay = other.m_bStillDelay;
    return *this;
  }
  ~CDelayTask() override {}
  bool Run() override = 0;
  virtual bool IsStillDelay() { return m_bStillDelay; }

 protected:
  bool m_bStillDelay;
};

namespace host {

// The C callbacks of a host task: run it (keeping its exception for the host's side) and
// delete it when the loop is done with it.
struct CTaskThunk {
  static int32_t BASE_CALL Run(void* pContext) {
    try {
      static_cast<CTask*>(pContext)->Run();
      return BASE_TASK_DONE;
    } catch (...) {
      PendingException() = std::current_exception();
      return BASE_E_CALLBACK;
    }
  }
  static int32_t BASE_CALL RunDelayed(void* pContext) {
    try {
      auto* pTask = static_cast<CDelayTask*>(pContext);
      pTask->Run();
      return pTask->IsStillDelay() ? BASE_TASK_STILL_DELAY : BASE_TASK_DONE;
    } catch (...) {
      PendingException() = std::current_exception();
      return BASE_E_CALLBACK;
    }
  }
  static void BASE_CALL Release(void* pContext) { delete static_cast<CTask*>(pContext); }
};

inline base_task TaskOf(CTask* pTask, base_task_run_fn run) {
  return base_task{pTask->TaskTypeName(), run, &CTaskThunk::Release, pTask};
}

}  // namespace host

class CMessageLoopBase {
 protected:
  explicit CMessageLoopBase(base_loop* pLoop, bool bOwned) : m_pLoop(pLoop), m_bOwned(bOwned) {}
  virtual ~CMessageLoopBase() {
    if (m_bOwned) base_loop_Destroy(m_pLoop);
  }

 public:
  CMessageLoopBase(const CMessageLoopBase&) = delete;
  CMessageLoopBase& operator=(const CMessageLoopBase&) = delete;

  // Results and ownership as in the library's header: the task is the loop's from this call on.
  bool PostTask(CTask* pTask) { return Post(pTask, &base_loop_PostTask); }
  bool PostPriorityTask(CTask* pTask) { return Post(pTask, &base_loop_PostPriorityTask); }
  bool PostDelayTask(CDelayTask* pTask) {
    if (pTask == nullptr) return false;
    const base_task task = host::TaskOf(pTask, &host::CTaskThunk::RunDelayed);
    return base_loop_PostDelayTask(m_pLoop, &task) == BASE_OK;
  }

  unsigned int GetWorkTaskCount() const { return Count(&base_loop_GetWorkTaskCount); }
  unsigned int GetWorkDelayTaskCount() const { return Count(&base_loop_GetWorkDelayTaskCount); }
  unsigned int GetPriorityTaskCount() const { return Count(&base_loop_GetPriorityTaskCount); }

  virtual void Stop() { base_loop_Stop(m_pLoop); }
  virtual void Quit() { base_loop_Quit(m_pLoop); }

  virtual int GetRunThreadID() {
    int32_t iId = 0;
    base_loop_GetRunThreadID(m_pLoop, &iId);
    return iId;
  }
  unsigned long ThreadID() { return 0; }

  // The C interface's handle of this loop, for code that mixes both interfaces.
  base_loop* Handle() const { return m_pLoop; }

 protected:
  // Serves the loop on the calling thread (loops the host serves itself); rethrows a task's
  // exception.
  virtual void Run() {
    const base_result iResult = base_loop_Run(m_pLoop);
    if (iResult == BASE_E_CALLBACK) host::RethrowPending();
    host::ThrowIfNoMemory(iResult);
  }

 private:
  bool Post(CTask* pTask, base_result(BASE_CALL* post)(base_loop*, const base_task*)) {
    if (pTask == nullptr) return false;
    const base_task task = host::TaskOf(pTask, &host::CTaskThunk::Run);
    return post(m_pLoop, &task) == BASE_OK;
  }
  unsigned int Count(base_result(BASE_CALL* count)(base_loop*, uint32_t*)) const {
    uint32_t iCount = 0;
    count(m_pLoop, &iCount);
    return iCount;
  }

  base_loop* m_pLoop;
  bool m_bOwned;
};

namespace host {
inline base_loop* NewLoop(base_result(BASE_CALL* create)(base_loop**)) {
  base_loop* pLoop = nullptr;
  ThrowIfNoMemory(create(&pLoop));
  return pLoop;
}
inline base_loop* NamedLoop(int32_t which) {
  base_loop* pLoop = nullptr;
  base_loop_GetNamed(which, &pLoop);
  return pLoop;
}
}  // namespace host

class CMessageLoopMainThread : public CMessageLoopBase {
 public:
  CMessageLoopMainThread() : CMessageLoopBase(host::NewLoop(&base_loop_CreateMainThread), true) {}
  ~CMessageLoopMainThread() override {}
  bool Start() { return base_loop_Start(Handle()) == BASE_OK; }
  void Run() override { CMessageLoopBase::Run(); }

 protected:
  explicit CMessageLoopMainThread(int32_t which)
      : CMessageLoopBase(host::NamedLoop(which), false) {}
};

class CMessageLoopWorkThread : public CMessageLoopBase {
 public:
  CMessageLoopWorkThread() : CMessageLoopBase(host::NewLoop(&base_loop_CreateWorkThread), true) {}
  ~CMessageLoopWorkThread() override {}
  // False while the loop runs. Where no thread can be made the library's header lets
  // boost::thread_resource_error pass; here std::system_error does (Boost is not the host's).
  bool Start() {
    const base_result iResult = base_loop_Start(Handle());
    if (iResult == BASE_E_NO_RESOURCES) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no thread for the loop");
    }
    return iResult == BASE_OK;
  }
  void Stop() override { CMessageLoopBase::Stop(); }
  void Quit() override { CMessageLoopBase::Quit(); }
  int GetRunThreadID() override { return CMessageLoopBase::GetRunThreadID(); }

 protected:
  explicit CMessageLoopWorkThread(int32_t which)
      : CMessageLoopBase(host::NamedLoop(which), false) {}
  void Run() override {}
};

class CMessageLoop;
class CMessageLoopForCleanup;
class CMessageLoopForNetSDK;
class CMessageLoopForNotify;
class CMessageLoopForRegister;
class CMessageLoopForSendLinkInfo;

namespace host {
// Which named loop of the library a class stands for; -1 for the host's own classes.
template <typename T>
struct NamedLoopOf {
  static constexpr int32_t value = -1;
};
}  // namespace host

}  // namespace host_v1
}  // namespace Base

// One lazily created process-wide instance of T. For the six named loops the instance is the
// library's own (every module of the process reaches the same loop); instance() gives a
// stand-in of this module that forwards to it, and free() deletes the library's instance (the
// next call through the stand-in reaches a new, stopped one). For other types the instance is
// the host's, made with new on first use.
inline namespace host_v1 {

template <typename T>
class singleton {
 public:
  static T* instance() {
    if constexpr (Base::host::NamedLoopOf<T>::value >= 0) {
      static T s_standIn;
      return &s_standIn;
    } else {
      std::lock_guard<std::mutex> guard(Lock());
      T*& pInstance = Slot();
      if (pInstance == nullptr) pInstance = new T;
      return pInstance;
    }
  }
  static void free() {
    if constexpr (Base::host::NamedLoopOf<T>::value >= 0) {
      base_loop_FreeNamed(Base::host::NamedLoopOf<T>::value);
    } else {
      std::lock_guard<std::mutex> guard(Lock());
      T* pInstance = Slot();
      Slot() = nullptr;
      delete pInstance;
    }
  }

 protected:
  singleton() {}
  virtual ~singleton() {}

 private:
  singleton(const singleton&) = delete;
  singleton& operator=(const singleton&) = delete;
  static std::mutex& Lock() {
    static std::mutex s_lock;
    return s_lock;
  }
  static T*& Slot() {
    static T* s_pInstance = nullptr;
    return s_pInstance;
  }
};

}  // namespace host_v1

namespace Base {
inline namespace host_v1 {

class CMessageLoop : public CMessageLoopMainThread, public singleton<CMessageLoop> {
 public:
  ~CMessageLoop() override {}
  // A new task that, when run on any loop, stops the main loop.
  static CTask* MakeExitTask() { return new CExitTask; }

 private:
  friend class singleton<CMessageLoop>;
  CMessageLoop() : CMessageLoopMainThread(BASE_LOOP_MAIN) {}

  class CExitTask : public CTask {
   public:
    bool Run() override {
      base_loop* pMain = host::NamedLoop(BASE_LOOP_MAIN);
      base_loop_Stop(pMain);
      return true;
    }
    const char* TaskTypeName() const override { return "CMessageLoop::MakeExitTask"; }
  };
};

namespace host {
template <>
struct NamedLoopOf<CMessageLoop> {
  static constexpr int32_t value = BASE_LOOP_MAIN;
};
}  // namespace host

#define BASE_DECLARE_NAMED_WORKER_LOOP(Name, Which)                    \
  class Name : public CMessageLoopWorkThread, public singleton<Name> { \
   public:                                                             \
    ~Name() override {}                                                \
                                                                       \
   private:                                                            \
    friend class singleton<Name>;                                      \
    Name() : CMessageLoopWorkThread(Which) {}                          \
  };                                                                   \
  namespace host {                                                     \
  template <>                                                          \
  struct NamedLoopOf<Name> {                                           \
    static constexpr int32_t value = Which;                            \
  };                                                                   \
  }

BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForCleanup, BASE_LOOP_CLEANUP)
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForNetSDK, BASE_LOOP_NETSDK)
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForNotify, BASE_LOOP_NOTIFY)
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForRegister, BASE_LOOP_REGISTER)
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForSendLinkInfo, BASE_LOOP_SENDLINKINFO)

#undef BASE_DECLARE_NAMED_WORKER_LOOP

}  // namespace host_v1
}  // namespace Base

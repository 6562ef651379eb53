// Tasks and message loops: a loop runs posted tasks on one thread, serving a priority queue
// before every task, the ordinary queue in whole batches and a delayed queue in passes at least
// 100 ms apart. Six process-wide named loops are reachable through singleton<T>.
//
// Ownership: a task handed to PostTask, PostPriorityTask or PostDelayTask belongs to the loop
// from that call on, whatever the call returns; the loop deletes it exactly once, run or not.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>

#include "Base/Portability.h"
#include "Base/Runtime.h"

namespace boost {
class thread;
}

namespace Base {

struct SLoopCounters;
namespace details {
class CLoopCountersReader;
}

// A unit of work run once on a loop's thread, then deleted by the loop. Allocate with new.
// The loop catches nothing: an exception from Run() leaves the loop's Run() (the task is still
// deleted), so tasks should not let exceptions escape.
class BASE_API CTask {
 public:
  CTask() {}
  CTask(const CTask&) {}
  CTask& operator=(const CTask&) { return *this; }
  virtual ~CTask();
  // The loop ignores the result.
  virtual bool Run() = 0;

  // Tasks are made on one thread and deleted on another at a high rate, so the library recycles
  // their memory itself instead of leaving every task to the heap's cross-thread free. Plain,
  // nothrow, over-aligned and placement new work as for any class; ::new works too.
  static void* operator new(std::size_t iSize);
  static void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept;
  static void* operator new(std::size_t iSize, std::align_val_t align);
  static void* operator new(std::size_t iSize, std::align_val_t align,
                            const std::nothrow_t&) noexcept;
  static void* operator new(std::size_t, void* pPlace) noexcept { return pPlace; }
  static void operator delete(void* pTask, std::size_t iSize) noexcept;
  static void operator delete(void* pTask, std::size_t iSize, std::align_val_t align) noexcept;
  static void operator delete(void* pTask, const std::nothrow_t&) noexcept;
  static void operator delete(void* pTask, std::align_val_t align, const std::nothrow_t&) noexcept;
  static void operator delete(void*, void*) noexcept {}
};

// A task that its owner may also cancel. The loop never calls Cancel(); it runs and deletes the
// task like any other, so Run() of a cancelled task is expected to do nothing.
class BASE_API CCancelableTask : public CTask {
 public:
  CCancelableTask() {}
  CCancelableTask(const CCancelableTask&) : CTask() {}
  CCancelableTask& operator=(const CCancelableTask&) { return *this; }
  ~CCancelableTask() override;
  bool Run() override = 0;
  virtual void Cancel() = 0;
};

// A task for the delayed queue: run once per delayed pass for as long as IsStillDelay() answers
// true after a run, then deleted. One that stays delayed is deleted unrun when its loop stops.
class BASE_API CDelayTask : public CTask {
 public:
  CDelayTask() : m_bStillDelay(true) {}
  CDelayTask(const CDelayTask& other) : CTask(), m_bStillDelay(other.m_bStillDelay) {}
  CDelayTask& operator=(const CDelayTask& other) {
    m_bStillDelay = other.m_bStillDelay;
    return *this;
  }
  ~CDelayTask() override;
  bool Run() override = 0;
  virtual bool IsStillDelay();

 protected:
  bool m_bStillDelay;
};

// The loop engine. Posting and counting are safe from any thread; one thread at a time serves
// the loop inside Run(). A loop is stopped after construction and refuses posts (deleting the
// task) until a derived Start() clears the stop flag.
//
// Costs: an ordinary post takes no lock while fewer than 128 tasks wait for the loop to take
// them. With 128 waiting, a post from another thread first waits up to 20 us for the loop to take
// some (under a flood of posts this keeps batches short, so the backlog rule drops fewer tasks);
// then it queues under the queue lock, and later posts do so at once until the loop has caught
// up. A post signals the loop only when the loop is about to sleep. A loop that ran tasks looks
// for more for up to 50 us before it sleeps, as long as such looks find work, so a busy stream of
// posts needs no wake-ups.
class BASE_API CMessageLoopBase {
 protected:
  CMessageLoopBase();
  // Deletes every task still queued without running it. Destroying a loop from a task running on
  // it is allowed: the loop's thread then leaves Run() once that task returns.
  virtual ~CMessageLoopBase();

 public:
  CMessageLoopBase(const CMessageLoopBase&) = delete;
  CMessageLoopBase& operator=(const CMessageLoopBase&) = delete;

  // Queues pTask behind the ordinary tasks already posted and wakes the loop. False for a null
  // task, a stopped loop or no memory; the task (if any) is then already deleted. Once the task
  // is queued the call touches the loop no more, so the task may end the loop and its owner may
  // destroy it before the call has returned (the same holds for the other posts and Quit()).
  bool PostTask(CTask* pTask);
  // Queues pTask for the priority step, which runs before every ordinary and delayed task, and
  // wakes the loop. Waits while a priority step runs on another thread; a priority task may post
  // further priority tasks to its own loop (they run in the same step). Results as PostTask.
  bool PostPriorityTask(CTask* pTask);
  // Queues pTask for the delayed passes without waking the loop; it is picked up within about
  // one wait interval. Results as PostTask.
  bool PostDelayTask(CDelayTask* pTask);

  // Ordinary tasks not yet finished: the current batch (the running task included) and the
  // incoming queue.
  unsigned int GetWorkTaskCount() const;
  // Delayed tasks held by the loop and not yet picked up.
  unsigned int GetWorkDelayTaskCount() const;
  // Queued priority tasks; waits while a priority step runs on another thread.
  unsigned int GetPriorityTaskCount() const;

  // Sets the stop flag (later posts are refused), forgets the run thread id and wakes the loop,
  // which finishes its current task and deletes every queued task unrun. Returns at once; the
  // loop's Run() cannot return before this call is done with the loop.
  virtual void Stop();
  // Posts a quit behind the tasks already queued: they run, then the loop stops. Tasks posted
  // after the call are deleted unrun. Does nothing on a stopped loop. Returns at once.
  virtual void Quit();

 protected:
  // Serves the loop on the calling thread until the stop flag is seen, then deletes what is still
  // queued and returns. A second thread calling Run() on the same loop waits for the first.
  virtual void Run();

 public:
  // Kernel thread id of the thread that last entered Run(); 0 after Stop() or before any run.
  virtual int GetRunThreadID();
  // Always 0; the serving thread is reported by GetRunThreadID().
  unsigned long ThreadID();

 protected:
  // Steps of Run(), for loops that drive the engine themselves; call them on the serving thread.
  void ReloadWorkQueue();
  void ProcessPriorityQue();

  std::atomic<bool> m_bStop;
  uint32_t m_iWaitTime;
  std::mutex m_runMutex;

 private:
  friend class details::CLoopCountersReader;  // GetLoopCounters() in LoopHealth.h
  class CMessageLoopBaseImpl;
  CMessageLoopBaseImpl* m_pImpl;
};

// A loop served by a thread of the caller's choosing: construct, Start(), post from anywhere,
// then Run() on the serving thread until Stop(), Quit() or an exit task ends it. Start() and
// Run() may be repeated afterwards.
class BASE_API CMessageLoopMainThread : public CMessageLoopBase {
 public:
  CMessageLoopMainThread();
  ~CMessageLoopMainThread() override;
  // Accepts posts from now on. Always true.
  bool Start();
  void Run() override;
};

// A loop that owns its thread. Start(), Stop(), Quit() and destruction come from one
// controlling thread at a time (a task on the loop itself counts as one).
class BASE_API CMessageLoopWorkThread : public CMessageLoopBase {
 public:
  CMessageLoopWorkThread();
  // Stops a running loop (queued tasks are deleted unrun) and waits for its thread. Called from a
  // task on the loop, it returns at once and the thread ends after that task.
  ~CMessageLoopWorkThread() override;

  // Starts the thread that serves the loop and returns once that thread has entered Run(), so
  // GetRunThreadID() already reports it. A Run() override counts as entered at its first call of
  // the base Run(), ReloadWorkQueue() or ProcessPriorityQue(); one that calls none of them holds
  // Start() until it returns. False, changing nothing, while the loop runs. A thread
  // that ended because the loop stopped itself (Stop() or Quit() from one of its tasks) is joined
  // here first. boost::thread_resource_error passes through when no thread can be made; the loop
  // then accepts posts that nothing runs. std::bad_alloc passes through and leaves the loop
  // stopped, refusing posts, as before the call.
  bool Start();
  // Stop(), then waits for the thread to end. From a task on the loop: no wait, the thread ends
  // after that task and the next Start(), Stop(), Quit() or the destructor joins it.
  void Stop() override;
  // Quit(), then waits until the tasks posted before it have run and the thread has ended. From
  // a task on the loop: no wait, as for Stop().
  void Quit() override;

 protected:
  void Run() override;

 public:
  int GetRunThreadID() override;

 private:
  void JoinUnlessOwnThread();

  boost::thread* m_pThread;
};

namespace details {

// The loop whose Run() the calling thread is inside, null when none.
BASE_API const CMessageLoopBase* CurrentlyServedLoop();

// The loop engine of an instance of T (null when T is no loop), taken while the instance lives.
template <typename T>
const CMessageLoopBase* LoopOf(const T* pInstance) {
  if constexpr (std::is_base_of<CMessageLoopBase, T>::value) {
    return pInstance;
  } else {
    return nullptr;
  }
}

}  // namespace details

class CMessageLoop;
class CMessageLoopForCleanup;
class CMessageLoopForNetSDK;
class CMessageLoopForNotify;
class CMessageLoopForRegister;
class CMessageLoopForSendLinkInfo;

}  // namespace Base

// One lazily created process-wide instance of T. For the six named loops the statics live in
// the library (libBase.so, Base.dll), so every module that links it sees the same instance.
template <typename T>
class BASE_TEMPLATE_API singleton {
 public:
  // The instance, created (stopped, for a loop) on first use. Safe from any thread; an exception
  // from T's constructor passes through and leaves no instance. While free() destroys the
  // instance, callers wait and then get a new one; only a task still finishing on the worker
  // loop being freed gets that stopping loop (whose posts are refused), since free() waits for it.
  static T* instance();
  // Deletes the instance, if any (for a worker loop: stops it and waits for its thread); a later
  // instance() makes a new one. Called from a task on that worker loop it returns at once and the
  // loop's thread ends after that task.
  static void free();

 protected:
  singleton() {}
  // An instance deleted directly (not through free()) empties the singleton.
  virtual ~singleton();

  // Null until first use and from the start of free(); free_ is set by every free() and never
  // cleared; lock_ serialises creation and destruction of the instance.
  BASE_TEMPLATE_API static std::atomic<T*> instance_;
  BASE_TEMPLATE_API static bool free_;
  BASE_TEMPLATE_API static tilo::tilo_mutex lock_;

 private:
  singleton(const singleton&) = delete;
  singleton& operator=(const singleton&) = delete;

  // The instance free() is destroying and its loop engine (null for a T that is no loop), set
  // for the length of the destruction; the destructor then knows it is not a direct delete.
  BASE_TEMPLATE_API static std::atomic<T*> dying_;
  BASE_TEMPLATE_API static std::atomic<const Base::CMessageLoopBase*> dyingLoop_;
};

template <typename T>
std::atomic<T*> singleton<T>::instance_{nullptr};
template <typename T>
bool singleton<T>::free_ = false;
template <typename T>
std::atomic<T*> singleton<T>::dying_{nullptr};
template <typename T>
std::atomic<const Base::CMessageLoopBase*> singleton<T>::dyingLoop_{nullptr};
template <typename T>
tilo::tilo_mutex singleton<T>::lock_;

template <typename T>
T* singleton<T>::instance() {
  T* pInstance = instance_.load(std::memory_order_acquire);
  if (pInstance != nullptr) return pInstance;
  // Waiting for lock_ on the thread that free() is waiting for would never end. The dying loop
  // is recognised by its identity taken before the destruction began: nothing of it is read.
  // Read after instance_ [dying-before-empty].
  const Base::CMessageLoopBase* pDyingLoop = dyingLoop_.load(std::memory_order_acquire);
  if (pDyingLoop != nullptr && pDyingLoop == Base::details::CurrentlyServedLoop()) {
    return dying_.load(std::memory_order_relaxed);
  }
  std::lock_guard<tilo::tilo_mutex> guard(lock_);
  pInstance = instance_.load(std::memory_order_relaxed);
  if (pInstance == nullptr) {
    pInstance = new T;
    instance_.store(pInstance, std::memory_order_release);
  }
  return pInstance;
}

template <typename T>
void singleton<T>::free() {
  std::lock_guard<tilo::tilo_mutex> guard(lock_);
  free_ = true;
  T* pInstance = instance_.load(std::memory_order_relaxed);
  if (pInstance == nullptr) return;
  // [dying-before-empty] (the loop hand-off protocol): a task of the dying loop that reads
  // instance_ empty (acquire) must find the dying loop published, or it would wait for lock_,
  // which is held here until its thread ends. Emptied before the destruction starts, so no
  // caller picks up an object being destroyed.
  assert(dyingLoop_.load(std::memory_order_relaxed) == nullptr);
  dying_.store(pInstance, std::memory_order_relaxed);
  dyingLoop_.store(Base::details::LoopOf(pInstance), std::memory_order_release);
  instance_.store(nullptr, std::memory_order_release);
  delete pInstance;
  dyingLoop_.store(nullptr, std::memory_order_relaxed);
  dying_.store(nullptr, std::memory_order_relaxed);
}

template <typename T>
singleton<T>::~singleton() {
  if (dying_.load(std::memory_order_relaxed) != nullptr) return;
  // Only one instance exists at a time, so a direct delete destroys the stored one. A T whose
  // constructor threw inside instance() was never stored, and lock_ is held by that call.
  if (instance_.load(std::memory_order_acquire) == nullptr) return;
  std::lock_guard<tilo::tilo_mutex> guard(lock_);
  instance_.store(nullptr, std::memory_order_release);
}

// The statics of the named loops' singletons are instantiated once, in the library, and every
// module imports them from there (on Windows, a module that instantiated them itself would get
// copies of its own).
extern template class BASE_API singleton<Base::CMessageLoop>;
extern template class BASE_API singleton<Base::CMessageLoopForCleanup>;
extern template class BASE_API singleton<Base::CMessageLoopForNetSDK>;
extern template class BASE_API singleton<Base::CMessageLoopForNotify>;
extern template class BASE_API singleton<Base::CMessageLoopForRegister>;
extern template class BASE_API singleton<Base::CMessageLoopForSendLinkInfo>;

namespace Base {

// The process's main loop, served by a thread of the client's choosing.
class BASE_API CMessageLoop : public CMessageLoopMainThread, public singleton<CMessageLoop> {
 public:
  ~CMessageLoop() override;
  // A new task that, when run on any loop, stops the main loop (creating it, stopped, if none
  // exists). Posted to the main loop it ends Run() once the tasks posted before it have run.
  static CTask* MakeExitTask();

 private:
  friend class singleton<CMessageLoop>;
  CMessageLoop();
};

// The five named worker loops; each one thread per purpose, shared by every module.
#define BASE_DECLARE_NAMED_WORKER_LOOP(Name)                                    \
  class BASE_API Name : public CMessageLoopWorkThread, public singleton<Name> { \
   public:                                                                      \
    ~Name() override;                                                           \
                                                                                \
   private:                                                                     \
    friend class singleton<Name>;                                               \
    Name();                                                                     \
  }

BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForCleanup);
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForNetSDK);
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForNotify);
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForRegister);
BASE_DECLARE_NAMED_WORKER_LOOP(CMessageLoopForSendLinkInfo);

#undef BASE_DECLARE_NAMED_WORKER_LOOP

}  // namespace Base

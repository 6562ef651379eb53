// A base for client objects that own exactly one worker thread. The thread calls ThreadRun()
// again and again, pausing between calls for a fixed interval that WakeupOnce() can cut short,
// until ThreadRun() returns false or EndThread() is called.
#pragma once

#include "Base/Portability.h"
#include "Base/RefCounted.h"

namespace Base {

namespace details {
class CSingleBaseThreadImpl;
}

// BeginThread() and EndThread() come from the owning thread; WakeupOnce() from any thread.
// Call EndThread() before the derived object is destroyed: the thread calls its ThreadRun().
class BASE_API CSingleBaseThread : public CNonThreadSafe {
 public:
  CSingleBaseThread(const CSingleBaseThread&) = delete;
  CSingleBaseThread& operator=(const CSingleBaseThread&) = delete;

  // Starts the thread; iInterval is the pause in milliseconds between calls (0 or less: none).
  // False, changing nothing, while a started thread has not been ended by EndThread(); false too
  // when no thread can be created.
  bool BeginThread(int iInterval);
  // Stops the thread and waits until the running ThreadRun() call has returned and the thread
  // has ended. Called from ThreadRun() itself it returns at once; the thread ends when that call
  // returns and the next BeginThread(), EndThread() or the destructor joins it.
  void EndThread();
  // Ends a pause in progress so the next call starts at once. Not remembered while ThreadRun()
  // runs.
  void WakeupOnce();

  // Called on the worker thread; return false to end the thread.
  virtual bool ThreadRun() = 0;

 protected:
  CSingleBaseThread();
  // Ends a thread still running (outside the contract) and joins it.
  ~CSingleBaseThread();

 private:
  details::CSingleBaseThreadImpl* m_pImpl;
};

// The same class without the CNonThreadSafe marker base.
class BASE_API CSingleBaseThreadNoAssert {
 public:
  CSingleBaseThreadNoAssert(const CSingleBaseThreadNoAssert&) = delete;
  CSingleBaseThreadNoAssert& operator=(const CSingleBaseThreadNoAssert&) = delete;

  bool BeginThread(int iInterval);
  void EndThread();
  void WakeupOnce();
  virtual bool ThreadRun() = 0;

 protected:
  CSingleBaseThreadNoAssert();
  ~CSingleBaseThreadNoAssert();

 private:
  details::CSingleBaseThreadImpl* m_pImpl;
};

}  // namespace Base

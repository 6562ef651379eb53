// Lets CMessageLoopWorkThread::Start() wait until its new thread has entered the loop's Run().
#pragma once

#include <condition_variable>
#include <mutex>

namespace Base {
namespace details {

// Start() returns only after the thread made its virtual call to Run(), so that call cannot
// overlap a destructor that is already replacing the object's virtual table.
class CThreadStartSignal {
 public:
  void Set() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSet = true;
    m_cond.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bSet; });
  }

  // The signal of the thread that is entering Run(), or null. The thread function sets it;
  // CMessageLoopBase::Run() signals and clears it, and so do ReloadWorkQueue() and
  // ProcessPriorityQue() for a Run() override that drives the engine itself; the thread function
  // signals it once Run() returns, for an override that calls none of them.
  static void SetPendingForThisThread(CThreadStartSignal* pSignal);
  static void SignalPendingForThisThread();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bSet = false;
};

}  // namespace details
}  // namespace Base

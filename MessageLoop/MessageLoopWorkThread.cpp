#include <functional>
#include <memory>
#include <new>
#include <utility>

#include <boost/thread/thread.hpp>

#include "Base/MessageLoop.h"
#include "MessageLoop/ThreadStartSignal.h"

namespace Base {

CMessageLoopWorkThread::CMessageLoopWorkThread() : m_pThread(new boost::thread) {}

// A loop that is still accepting posts is stopped first. Either way its thread is joined here
// rather than detached, since a detached thread would go on using the engine being destroyed.
// Only when the destructor runs on the loop's own thread (a task deleted its loop) is the thread
// detached; the engine then outlives the object until that thread leaves the loop.
CMessageLoopWorkThread::~CMessageLoopWorkThread() {
  if (!m_bStop.load(std::memory_order_acquire)) {
    Stop();
  } else {
    JoinUnlessOwnThread();
  }
  if (m_pThread->joinable()) m_pThread->detach();
  delete m_pThread;
}

bool CMessageLoopWorkThread::Start() {
  if (m_pThread->joinable()) {
    // A thread whose loop stopped itself from one of its tasks ends on its own; reap it now.
    if (!m_bStop.load(std::memory_order_acquire)) return false;
    if (m_pThread->get_id() == boost::this_thread::get_id()) return false;
    m_pThread->join();
  }
  // What the thread needs is made while the loop still refuses posts, and a thread that could
  // not be made for lack of memory leaves it refusing them again: a std::bad_alloc leaves the
  // loop as it was, not accepting posts that nothing would run.
  auto pStarted = std::make_shared<details::CThreadStartSignal>();
  std::function<void()> serve([this, pStarted] {
    details::CThreadStartSignal::SetPendingForThisThread(pStarted.get());
    Run();
    details::CThreadStartSignal::SignalPendingForThisThread();
  });
  m_bStop.store(false, std::memory_order_release);
  try {
    boost::thread thread(std::move(serve));
    *m_pThread = std::move(thread);
  } catch (const std::bad_alloc&) {
    m_bStop.store(true, std::memory_order_release);
    throw;
  }
  pStarted->Wait();
  return true;
}

void CMessageLoopWorkThread::Stop() {
  CMessageLoopBase::Stop();
  JoinUnlessOwnThread();
}

void CMessageLoopWorkThread::Quit() {
  CMessageLoopBase::Quit();
  JoinUnlessOwnThread();
}

void CMessageLoopWorkThread::Run() { CMessageLoopBase::Run(); }

int CMessageLoopWorkThread::GetRunThreadID() { return CMessageLoopBase::GetRunThreadID(); }

// A task that stops its own loop must not wait for the thread it runs on (Boost.Thread would
// throw): the loop ends after that task and the next controlling call joins the thread.
void CMessageLoopWorkThread::JoinUnlessOwnThread() {
  if (!m_pThread->joinable()) return;
  if (m_pThread->get_id() == boost::this_thread::get_id()) return;
  m_pThread->join();
}

}  // namespace Base

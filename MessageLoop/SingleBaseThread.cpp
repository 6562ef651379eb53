#include "Base/SingleBaseThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/tilo.h"

namespace Base {
namespace details {

class CSingleBaseThreadImpl;

namespace {

// The record whose thread the calling thread is. A kernel thread id would do only while that
// thread lives: ids are handed out again once a thread has ended, and a later thread with the
// same id would pass for the worker. Thread-local storage dies with its thread.
thread_local const CSingleBaseThreadImpl* t_pServedRecord = nullptr;

}  // namespace

// The one implementation behind both thread classes; the owner is reached through m_pfnRun.
class CSingleBaseThreadImpl {
 public:
  using RunFunction = bool (*)(void* pOwner);

  CSingleBaseThreadImpl(RunFunction pfnRun, void* pOwner) : m_pfnRun(pfnRun), m_pOwner(pOwner) {}
  CSingleBaseThreadImpl(const CSingleBaseThreadImpl&) = delete;
  CSingleBaseThreadImpl& operator=(const CSingleBaseThreadImpl&) = delete;

  bool BeginThread(int iInterval) {
    TILO_Thread hEnded = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_mtxHandles);
      if (m_hThread != nullptr) return false;
      // Started from the thread that ended itself: there is nobody to wait for it yet.
      if (m_hEndedThread != nullptr && IsOwnThread()) return false;
      hEnded = std::exchange(m_hEndedThread, nullptr);
    }
    // A thread that ended itself from ThreadRun() must be gone before a new one takes the mutex
    // and before the fields it still reads on its way out change.
    if (hEnded != nullptr) TILO_Thread_Wait(hEnded);
    m_iInterval = std::chrono::milliseconds(iInterval > 0 ? iInterval : 0);
    m_bStop.store(false);
    // Held until the handle is stored, so the new thread only runs once the record is complete.
    std::lock_guard<std::mutex> guard(m_mutex);
    TILO_Thread hThread = TILO_Thread_Create(&ThreadProc, this, 0, 0, 0, 0);
    std::lock_guard<std::mutex> handlesGuard(m_mtxHandles);
    m_hThread = hThread;
    return hThread != nullptr;
  }

  void EndThread() {
    m_bStop.store(true);
    if (IsOwnThread()) {
      // The thread ends once this ThreadRun() call returns; the next controlling call joins it.
      std::lock_guard<std::mutex> guard(m_mtxHandles);
      if (m_hThread != nullptr) m_hEndedThread = std::exchange(m_hThread, nullptr);
      return;
    }
    // Taking the mutex once means the thread is either before its stop check or inside its
    // wait, so the wake-up below cannot be lost and leave EndThread() waiting a whole interval.
    // The thread holds the mutex while ThreadRun() runs, so this also waits for that call.
    { std::lock_guard<std::mutex> guard(m_mutex); }
    m_cond.notify_all();
    TILO_Thread hEnded = nullptr;
    TILO_Thread hThread = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_mtxHandles);
      hEnded = std::exchange(m_hEndedThread, nullptr);
      hThread = std::exchange(m_hThread, nullptr);
    }
    if (hEnded != nullptr) TILO_Thread_Wait(hEnded);
    if (hThread != nullptr) TILO_Thread_Wait(hThread);
  }

  // Not under the mutex, as documented: a wake-up during ThreadRun() is not remembered.
  void WakeupOnce() { m_cond.notify_all(); }

  // Called by the owner's destructor. On the thread itself (ThreadRun() deleted its object) the
  // record is left to the thread, which frees it on its way out.
  void Destroy() {
    if (IsOwnThread()) {
      m_bStop.store(true);
      m_bOrphaned = true;
      return;
    }
    EndThread();
    delete this;
  }

 private:
  ~CSingleBaseThreadImpl() = default;

  bool IsOwnThread() const { return t_pServedRecord == this; }

  static void* ThreadProc(void* pArg) {
    auto* pImpl = static_cast<CSingleBaseThreadImpl*>(pArg);
    if (pImpl == nullptr) return nullptr;
    t_pServedRecord = pImpl;
    pImpl->Loop();
    if (pImpl->m_bOrphaned) {
      // Nobody is left to join this thread: let its handle go.
      TILO_Thread hOwn = nullptr;
      {
        std::lock_guard<std::mutex> guard(pImpl->m_mtxHandles);
        hOwn = pImpl->m_hThread != nullptr ? pImpl->m_hThread : pImpl->m_hEndedThread;
      }
      TILO_Thread_Wait(hOwn);
      delete pImpl;
    }
    t_pServedRecord = nullptr;
    return nullptr;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop.load()) {
      if (!m_pfnRun(m_pOwner)) break;
      if (m_bOrphaned) break;
      if (m_iInterval.count() != 0 && !m_bStop.load()) m_cond.wait_for(lock, m_iInterval);
    }
  }

  std::atomic<bool> m_bStop{false};
  TILO_Thread m_hThread = nullptr;  // guarded by m_mtxHandles, as is m_hEndedThread
  std::mutex m_mutex;
  // Lives as long as the record, so WakeupOnce() from another thread never meets a freed one.
  std::condition_variable m_cond;
  std::chrono::milliseconds m_iInterval{0};
  TILO_Thread m_hEndedThread = nullptr;  // ended from its own ThreadRun(), not joined yet
  // The thread that ended itself writes the handles while the owner may already look at them.
  std::mutex m_mtxHandles;
  bool m_bOrphaned = false;  // written and read on the thread itself
  RunFunction m_pfnRun;
  void* m_pOwner;
};

}  // namespace details

namespace {

template <typename Owner>
bool CallThreadRun(void* pOwner) {
  return static_cast<Owner*>(pOwner)->ThreadRun();
}

}  // namespace

CSingleBaseThread::CSingleBaseThread()
    : m_pImpl(new details::CSingleBaseThreadImpl(&CallThreadRun<CSingleBaseThread>, this)) {}

CSingleBaseThread::~CSingleBaseThread() { m_pImpl->Destroy(); }

bool CSingleBaseThread::BeginThread(int iInterval) { return m_pImpl->BeginThread(iInterval); }

void CSingleBaseThread::EndThread() { m_pImpl->EndThread(); }

void CSingleBaseThread::WakeupOnce() { m_pImpl->WakeupOnce(); }

CSingleBaseThreadNoAssert::CSingleBaseThreadNoAssert()
    : m_pImpl(new details::CSingleBaseThreadImpl(&CallThreadRun<CSingleBaseThreadNoAssert>, this)) {
}

CSingleBaseThreadNoAssert::~CSingleBaseThreadNoAssert() { m_pImpl->Destroy(); }

bool CSingleBaseThreadNoAssert::BeginThread(int iInterval) {
  return m_pImpl->BeginThread(iInterval);
}

void CSingleBaseThreadNoAssert::EndThread() { m_pImpl->EndThread(); }

void CSingleBaseThreadNoAssert::WakeupOnce() { m_pImpl->WakeupOnce(); }

}  // namespace Base

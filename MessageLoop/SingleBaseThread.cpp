#include "Base/SingleBaseThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/tilo.h"

namespace Base {
namespace details {

// The one implementation behind both thread classes; the owner is reached through m_pfnRun.
class CSingleBaseThreadImpl {
 public:
  using RunFunction = bool (*)(void* pOwner);

  CSingleBaseThreadImpl(RunFunction pfnRun, void* pOwner) : m_pfnRun(pfnRun), m_pOwner(pOwner) {}
  CSingleBaseThreadImpl(const CSingleBaseThreadImpl&) = delete;
  CSingleBaseThreadImpl& operator=(const CSingleBaseThreadImpl&) = delete;

  bool BeginThread(int iInterval) {
    if (m_hThread != nullptr) return false;
    // A thread that ended itself from ThreadRun() must be gone before a new one takes the mutex;
    // started from that very thread, there is none to wait for yet.
    if (m_hEndedThread != nullptr && IsOwnThread()) return false;
    JoinEndedThread();
    m_iInterval = std::chrono::milliseconds(iInterval > 0 ? iInterval : 0);
    m_bStop.store(false);
    m_iThreadId.store(0);
    // Held until the handle is stored, so the new thread only runs once the record is complete.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hThread = TILO_Thread_Create(&ThreadProc, this, 0, 0, 0, 0);
    return m_hThread != nullptr;
  }

  void EndThread() {
    m_bStop.store(true);
    const bool bOwn = IsOwnThread();
    // Taking the mutex once means the thread is either before its stop check or inside its
    // wait, so the wake-up below cannot be lost and leave EndThread() waiting a whole interval.
    // The thread holds the mutex while ThreadRun() runs, so this also waits for that call.
    if (!bOwn) {
      std::lock_guard<std::mutex> guard(m_mutex);
    }
    m_cond.notify_all();
    if (!bOwn) JoinEndedThread();
    if (m_hThread == nullptr) return;
    if (bOwn) {
      m_hEndedThread = m_hThread;
    } else {
      TILO_Thread_Wait(m_hThread);
    }
    m_hThread = nullptr;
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

  bool IsOwnThread() const { return m_iThreadId.load() == TILO_GetCurrentThreadId(); }

  void JoinEndedThread() {
    if (m_hEndedThread == nullptr) return;
    TILO_Thread_Wait(m_hEndedThread);
    m_hEndedThread = nullptr;
  }

  static void* ThreadProc(void* pArg) {
    auto* pImpl = static_cast<CSingleBaseThreadImpl*>(pArg);
    if (pImpl == nullptr) return nullptr;
    pImpl->m_iThreadId.store(TILO_GetCurrentThreadId());
    pImpl->Loop();
    if (pImpl->m_bOrphaned) {
      // Nobody is left to join this thread: let its handle go.
      TILO_Thread_Wait(pImpl->m_hThread != nullptr ? pImpl->m_hThread : pImpl->m_hEndedThread);
      delete pImpl;
    }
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
  TILO_Thread m_hThread = nullptr;
  std::mutex m_mutex;
  // Lives as long as the record, so WakeupOnce() from another thread never meets a freed one.
  std::condition_variable m_cond;
  std::chrono::milliseconds m_iInterval{0};
  TILO_Thread m_hEndedThread = nullptr;  // ended from its own ThreadRun(), not joined yet
  std::atomic<int> m_iThreadId{0};       // kernel id of the latest thread started
  bool m_bOrphaned = false;              // written and read on the thread itself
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

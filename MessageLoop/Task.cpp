#include <atomic>

#include "Base/MessageLoop.h"
#include "MessageLoop/LoopEndTask.h"
#include "MessageLoop/TaskAllocator.h"

namespace Base {

// Out of line so the virtual tables and type information live once, in the library.
CTask::~CTask() {}

void* CTask::operator new(std::size_t iSize) { return details::AllocateTaskBlock(iSize); }

void* CTask::operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return details::AllocateTaskBlock(iSize);
  } catch (...) {
    return nullptr;
  }
}

// Over-aligned tasks are rare: they use the heap's aligned functions.
void* CTask::operator new(std::size_t iSize, std::align_val_t align) {
  return ::operator new(iSize, align);
}

void* CTask::operator new(std::size_t iSize, std::align_val_t align,
                          const std::nothrow_t& nothrow) noexcept {
  return ::operator new(iSize, align, nothrow);
}

void CTask::operator delete(void* pTask, std::size_t iSize) noexcept {
  details::FreeTaskBlock(pTask, iSize);
}

void CTask::operator delete(void* pTask, std::size_t, std::align_val_t align) noexcept {
  ::operator delete(pTask, align);
}

// Only for a constructor that throws after a nothrow new: the size is not known here, and every
// block may go back to the heap.
void CTask::operator delete(void* pTask, const std::nothrow_t&) noexcept {
  ::operator delete(pTask);
}

void CTask::operator delete(void* pTask, std::align_val_t align, const std::nothrow_t&) noexcept {
  ::operator delete(pTask, align);
}

CCancelableTask::~CCancelableTask() {}

CDelayTask::~CDelayTask() {}

bool CDelayTask::IsStillDelay() { return m_bStillDelay; }

namespace details {

namespace {

// Loop-ending tasks alive in the process. The loop that asks about a task got it from the task's
// poster, so the count already includes it.
std::atomic<int> g_iLiveLoopEndTasks{0};

}  // namespace

CLoopEndTask::CLoopEndTask() { g_iLiveLoopEndTasks.fetch_add(1, std::memory_order_relaxed); }

CLoopEndTask::~CLoopEndTask() { g_iLiveLoopEndTasks.fetch_sub(1, std::memory_order_relaxed); }

bool IsLoopEndTask(CTask* pTask) {
  if (g_iLiveLoopEndTasks.load(std::memory_order_relaxed) == 0) return false;
  return dynamic_cast<CLoopEndTask*>(pTask) != nullptr;
}

}  // namespace details
}  // namespace Base

/*
 * Runs the loop on the thread that calls Run(); Start() creates none.
 */
#include "Base/MessageLoop.h"

namespace Base {

CMessageLoopMainThread::CMessageLoopMainThread() {}

CMessageLoopMainThread::~CMessageLoopMainThread() {}

bool CMessageLoopMainThread::Start() {
  // Clears any earlier stop request.
  m_bStop.store(false, std::memory_order_release);
  return true;
}

void CMessageLoopMainThread::Run() { CMessageLoopBase::Run(); }

}  // namespace Base

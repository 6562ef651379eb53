#include "Base/MessageLoop.h"
#include "MessageLoop/LoopEndTask.h"

// One set of singleton statics per named loop for the whole process: every module that links
// the library uses these instead of making its own.
template class singleton<Base::CMessageLoop>;
template class singleton<Base::CMessageLoopForCleanup>;
template class singleton<Base::CMessageLoopForNetSDK>;
template class singleton<Base::CMessageLoopForNotify>;
template class singleton<Base::CMessageLoopForRegister>;
template class singleton<Base::CMessageLoopForSendLinkInfo>;

namespace Base {

CMessageLoop::CMessageLoop() {}

CMessageLoop::~CMessageLoop() {}

CTask* CMessageLoop::MakeExitTask() {
  class ExitTask : public details::CLoopEndTask {
   public:
    bool Run() override {
      singleton<CMessageLoop>::instance()->m_bStop.store(true, std::memory_order_release);
      return true;
    }
  };
  return new ExitTask;
}

#define BASE_DEFINE_NAMED_WORKER_LOOP(Name) \
  Name::Name() {}                           \
  Name::~Name() {}

BASE_DEFINE_NAMED_WORKER_LOOP(CMessageLoopForCleanup)
BASE_DEFINE_NAMED_WORKER_LOOP(CMessageLoopForNetSDK)
BASE_DEFINE_NAMED_WORKER_LOOP(CMessageLoopForNotify)
BASE_DEFINE_NAMED_WORKER_LOOP(CMessageLoopForRegister)
BASE_DEFINE_NAMED_WORKER_LOOP(CMessageLoopForSendLinkInfo)

#undef BASE_DEFINE_NAMED_WORKER_LOOP

}  // namespace Base

#include <process.h>
#include <windows.h>

#include <new>

#include "platform/tilo.h"

namespace {

struct CThread {
  HANDLE hThread = nullptr;
  DWORD dwId = 0;
  TILO_ThreadFunc pStart = nullptr;
  void* pArg = nullptr;
};

// _beginthreadex, not CreateThread, so the C runtime's per-thread state is set up and freed.
unsigned __stdcall ThreadMain(void* pParam) {
  // The record may be freed while the thread runs (a wait from the thread itself).
  const auto* pThread = static_cast<const CThread*>(pParam);
  const TILO_ThreadFunc pStart = pThread->pStart;
  void* const pArg = pThread->pArg;
  pStart(pArg);
  return 0;
}

}  // namespace

TILO_Thread TILO_Thread_Create(TILO_ThreadFunc pStart, void* pArg, int, int, int, int) {
  if (pStart == nullptr) return nullptr;
  auto* pThread = new (std::nothrow) CThread;
  if (pThread == nullptr) return nullptr;
  pThread->pStart = pStart;
  pThread->pArg = pArg;
  unsigned int iId = 0;
  const uintptr_t h = ::_beginthreadex(nullptr, 0, &ThreadMain, pThread, CREATE_SUSPENDED, &iId);
  if (h == 0) {
    delete pThread;
    return nullptr;
  }
  pThread->hThread = reinterpret_cast<HANDLE>(h);
  pThread->dwId = iId;
  ::ResumeThread(pThread->hThread);
  return pThread;
}

int TILO_Thread_Wait(TILO_Thread hThread) {
  auto* pThread = static_cast<CThread*>(hThread);
  if (pThread == nullptr) return -1;
  // A thread that waits for itself would never return: let it run to its end instead.
  const bool bSelf = pThread->dwId == ::GetCurrentThreadId();
  if (!bSelf) ::WaitForSingleObject(pThread->hThread, INFINITE);
  ::CloseHandle(pThread->hThread);
  delete pThread;
  return bSelf ? -1 : 0;
}

int TILO_GetCurrentThreadId() { return static_cast<int>(::GetCurrentThreadId()); }

unsigned long TILO_GetCurrentProcessId() { return ::GetCurrentProcessId(); }

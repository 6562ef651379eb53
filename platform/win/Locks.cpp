#include <windows.h>

#include <new>

#include "Base/Runtime.h"

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= 40, "native lock state must fit the exported layout");

CRITICAL_SECTION* Native(unsigned char* pState) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(pState));
}

// A critical section is recursive for its owner, as all three lock classes are.
void InitNative(unsigned char* pState) {
  ::InitializeCriticalSection(new (pState) CRITICAL_SECTION);
}

}  // namespace

TILO_Mutex::TILO_Mutex() { InitNative(m_state); }
TILO_Mutex::~TILO_Mutex() { ::DeleteCriticalSection(Native(m_state)); }
int TILO_Mutex::Lock() {
  ::EnterCriticalSection(Native(m_state));
  return 0;
}
int TILO_Mutex::Unlock() {
  ::LeaveCriticalSection(Native(m_state));
  return 0;
}

namespace tilo {

tilo_mutex::tilo_mutex() { InitNative(m_state); }
tilo_mutex::~tilo_mutex() { ::DeleteCriticalSection(Native(m_state)); }
void tilo_mutex::lock() { ::EnterCriticalSection(Native(m_state)); }
void tilo_mutex::unlock() { ::LeaveCriticalSection(Native(m_state)); }

tilo_recursive_mutex::tilo_recursive_mutex() { InitNative(m_state); }
tilo_recursive_mutex::~tilo_recursive_mutex() { ::DeleteCriticalSection(Native(m_state)); }
void tilo_recursive_mutex::lock() { ::EnterCriticalSection(Native(m_state)); }
void tilo_recursive_mutex::unlock() { ::LeaveCriticalSection(Native(m_state)); }

}  // namespace tilo

// The runtime's scoped lock: the same on every system, since it only calls its mutex.
#include "Base/Runtime.h"

TILO_Guard::TILO_Guard(TILO_Mutex* pMutex) : m_pMutex(pMutex) {
  if (m_pMutex != nullptr) m_pMutex->Lock();
}
TILO_Guard::~TILO_Guard() { Release(); }
TILO_Guard& TILO_Guard::operator=(const TILO_Guard& other) {
  m_pMutex = other.m_pMutex;
  return *this;
}
void TILO_Guard::Release() {
  if (m_pMutex == nullptr) return;
  m_pMutex->Unlock();
  m_pMutex = nullptr;
}

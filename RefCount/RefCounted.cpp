/*
 * Two reference counters with the same operations, one on a plain integer for use by one thread at
 * a time, one on an atomic. A new count is 0, so the first holder must call AddRef to make it 1.
 * Release only reports that the count reached 0; freeing the object is left to the caller that
 * gets true.
 */
#include "Base/RefCounted.h"

namespace Base::details {

CRefCountedBase::CRefCountedBase() : m_iRefCount(0) {}

CRefCountedBase::CRefCountedBase(const CRefCountedBase& other) : m_iRefCount(other.m_iRefCount) {}

CRefCountedBase::~CRefCountedBase() {}

CRefCountedBase& CRefCountedBase::operator=(const CRefCountedBase& other) {
  m_iRefCount = other.m_iRefCount;
  return *this;
}

void CRefCountedBase::AddRef() { ++m_iRefCount; }

bool CRefCountedBase::Release() { return --m_iRefCount == 0; }

bool CRefCountedBase::HasOneRef() const { return m_iRefCount == 1; }

int CRefCountedBase::RefCount() const { return m_iRefCount; }

bool CRefCountedBase::InplementsThreadSafeReferenceCounting() { return false; }

CRefCountedThreadSafeBase::CRefCountedThreadSafeBase() : m_iRefCount(0) {}

CRefCountedThreadSafeBase::CRefCountedThreadSafeBase(const CRefCountedThreadSafeBase& other)
    : m_iRefCount(other.m_iRefCount.load()) {}

CRefCountedThreadSafeBase::~CRefCountedThreadSafeBase() {}

CRefCountedThreadSafeBase& CRefCountedThreadSafeBase::operator=(
    const CRefCountedThreadSafeBase& other) {
  m_iRefCount.store(other.m_iRefCount.load());
  return *this;
}

void CRefCountedThreadSafeBase::AddRef() { m_iRefCount.fetch_add(1); }

// fetch_sub returns the value before the subtraction. When two threads release from 2, one sees 2
// and the other 1, so exactly one gets true.
bool CRefCountedThreadSafeBase::Release() { return m_iRefCount.fetch_sub(1) == 1; }

bool CRefCountedThreadSafeBase::HasOneRef() const { return m_iRefCount.load() == 1; }

int CRefCountedThreadSafeBase::RefCount() const { return m_iRefCount.load(); }

bool CRefCountedThreadSafeBase::InplementsThreadSafeReferenceCounting() { return true; }

}  // namespace Base::details

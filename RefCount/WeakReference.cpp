#include <mutex>

#include "Base/RefCounted.h"

namespace Base::details {

namespace {

// Added to a flag's count when its owner is destroyed while references still hold the flag.
// The count then stays at or above this bit until the last reference goes, and that reference
// frees the flag. Far above any real number of references.
constexpr int32_t kOwnerGone = 1 << 30;

}  // namespace

// ---- Flag --------------------------------------------------------------------------------

CWeakReference::Flag::Flag(CWeakReferenceOwner* pOwner) : m_pOwner(pOwner) {}

CWeakReference::Flag::~Flag() {
  CWeakReferenceOwner* pOwner = m_pOwner.load();
  if (pOwner != nullptr) pOwner->m_pFlag = nullptr;
}

void CWeakReference::Flag::AddRef() { m_iRefCount.fetch_add(1); }

bool CWeakReference::Flag::Release() {
  const int32_t remaining = m_iRefCount.fetch_sub(1) - 1;
  if (remaining == kOwnerGone) {
    delete this;
    return true;
  }
  return remaining == 0;
}

int CWeakReference::Flag::RefCount() const { return m_iRefCount.load() & ~kOwnerGone; }

bool CWeakReference::Flag::IsValid() const { return m_pOwner.load() != nullptr; }

void CWeakReference::Flag::Invalidate() { m_pOwner.store(nullptr); }

void CWeakReference::Flag::DetachOwner() {
  m_pOwner.store(nullptr);
  // No reference held the flag: none can appear any more (only the owner and existing
  // references hand out new ones), so it goes now.
  if (m_iRefCount.fetch_add(kOwnerGone) == 0) delete this;
}

// ---- CWeakReference ----------------------------------------------------------------------

CWeakReference::CWeakReference() : m_pFlag(nullptr) {}

CWeakReference::CWeakReference(Flag* pFlag) : m_pFlag(pFlag) {
  if (m_pFlag != nullptr) m_pFlag->AddRef();
}

CWeakReference::CWeakReference(const CWeakReference& other) : CWeakReference(other.m_pFlag) {}

CWeakReference& CWeakReference::operator=(const CWeakReference& other) {
  // Raise first, so that self-assignment never lets the flag go.
  Flag* pNew = other.m_pFlag;
  if (pNew != nullptr) pNew->AddRef();
  if (m_pFlag != nullptr) m_pFlag->Release();
  m_pFlag = pNew;
  return *this;
}

CWeakReference::~CWeakReference() {
  if (m_pFlag != nullptr) m_pFlag->Release();
}

bool CWeakReference::IsValid() const { return m_pFlag != nullptr && m_pFlag->IsValid(); }

int CWeakReference::RefCount() const { return m_pFlag == nullptr ? 0 : m_pFlag->RefCount(); }

// ---- CWeakReferenceOwner -----------------------------------------------------------------

CWeakReferenceOwner::CWeakReferenceOwner() : m_pFlag(new CWeakReference::Flag(this)) {}

CWeakReferenceOwner::~CWeakReferenceOwner() {
  CWeakReference::Flag* pFlag = m_pFlag;
  m_pFlag = nullptr;
  if (pFlag != nullptr) pFlag->DetachOwner();
}

CWeakReference CWeakReferenceOwner::GetRef() const {
  std::lock_guard<tilo::tilo_mutex> guard(m_lock);
  return CWeakReference(m_pFlag);
}

void CWeakReferenceOwner::Invalidate() {
  std::lock_guard<tilo::tilo_mutex> guard(m_lock);
  if (m_pFlag != nullptr) m_pFlag->Invalidate();
}

bool CWeakReferenceOwner::HasRefs() const { return m_pFlag != nullptr && m_pFlag->RefCount() > 0; }

// ---- CWeakPtrBase ------------------------------------------------------------------------

CWeakPtrBase::CWeakPtrBase() {}

CWeakPtrBase::CWeakPtrBase(const CWeakPtrBase& other) : m_ref(other.m_ref) {}

CWeakPtrBase& CWeakPtrBase::operator=(const CWeakPtrBase& other) {
  m_ref = other.m_ref;
  return *this;
}

CWeakPtrBase::~CWeakPtrBase() {}

CWeakPtrBase::CWeakPtrBase(const CWeakReference& ref) : m_ref(ref) {}

}  // namespace Base::details

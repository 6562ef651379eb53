// The exported names and types of the reference-count bases and weak references exactly as
// clients compile against them: a signature that drifts breaks every client
// that names it, so each one is pinned here.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "Base/RefCounted.h"
#include "tests/support/PinSignature.h"

namespace {

using Base::details::CRefCountedBase;
using Base::details::CRefCountedThreadSafeBase;
using Base::details::CWeakPtrBase;
using Base::details::CWeakReference;
using Base::details::CWeakReferenceOwner;

#define PIN BASE_PIN_SIGNATURE

// Client classes reach the protected members as client templates do.
template <class TBase>
struct SClient : TBase {
  using TBase::AddRef;
  using TBase::Release;
};

template <class TBase>
constexpr bool PinCountBase() {
  PIN(void(TBase::*)(), SClient<TBase>::AddRef);
  PIN(bool(TBase::*)(), SClient<TBase>::Release);
  PIN(bool(TBase::*)() const, TBase::HasOneRef);
  PIN(int(TBase::*)() const, TBase::RefCount);
  PIN(bool (*)(), TBase::InplementsThreadSafeReferenceCounting);
  PIN(TBase & (TBase::*)(const TBase&), TBase::operator=);
  static_assert(!std::is_constructible_v<TBase>, "the constructor is protected");
  static_assert(!std::is_polymorphic_v<TBase>);
  return true;
}
static_assert(PinCountBase<CRefCountedBase>());
static_assert(PinCountBase<CRefCountedThreadSafeBase>());

static_assert(std::is_base_of_v<CRefCountedThreadSafeBase, CWeakReference::Flag>);
static_assert(std::is_same_v<decltype(std::declval<CWeakReference::Flag&>().m_pOwner.load()),
                             CWeakReferenceOwner*>);
static_assert(std::is_constructible_v<CWeakReference>);
static_assert(std::is_constructible_v<CWeakReference, CWeakReference::Flag*>);
PIN(CWeakReference& (CWeakReference::*)(const CWeakReference&), CWeakReference::operator=);
PIN(bool (CWeakReference::*)() const, CWeakReference::IsValid);
PIN(int (CWeakReference::*)() const, CWeakReference::RefCount);
PIN(CWeakReference (CWeakReferenceOwner::*)() const, CWeakReferenceOwner::GetRef);
PIN(void (CWeakReferenceOwner::*)(), CWeakReferenceOwner::Invalidate);
PIN(bool (CWeakReferenceOwner::*)() const, CWeakReferenceOwner::HasRefs);
static_assert(std::is_default_constructible_v<CWeakPtrBase> &&
              std::is_copy_constructible_v<CWeakPtrBase> &&
              std::is_copy_assignable_v<CWeakPtrBase> && std::is_destructible_v<CWeakPtrBase>);
static_assert(!std::is_constructible_v<CWeakPtrBase, const CWeakReference&>,
              "the constructor from a reference is for client templates only");
static_assert(!std::is_polymorphic_v<CWeakReference> && !std::is_polymorphic_v<CWeakPtrBase> &&
              !std::is_polymorphic_v<CWeakReferenceOwner>);

static_assert(std::is_empty_v<Base::CNoncopyable> && std::is_empty_v<Base::CNonThreadSafe>);
static_assert(!std::is_constructible_v<Base::CNoncopyable>, "the constructor is protected");
PIN(bool (Base::CNonThreadSafe::*)() const, Base::CNonThreadSafe::CalledOnValidThread);

#undef PIN

}  // namespace

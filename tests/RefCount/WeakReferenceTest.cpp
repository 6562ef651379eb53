#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Base/RefCounted.h"

namespace {

using Base::details::CWeakPtrBase;
using Base::details::CWeakReference;
using Base::details::CWeakReferenceOwner;

// A minimal client weak pointer, as client templates build them on CWeakPtrBase.
class CWeakInt : public CWeakPtrBase {
 public:
  CWeakInt() = default;
  CWeakInt(const CWeakReference& ref, int* pValue) : CWeakPtrBase(ref), m_pValue(pValue) {}
  int* Get() const { return m_ref.IsValid() ? m_pValue : nullptr; }

 private:
  int* m_pValue = nullptr;
};

TEST(CWeakReferenceTest, DefaultHasNoFlag) {
  CWeakReference ref;
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(0, ref.RefCount());
  CWeakReference copy(ref);
  EXPECT_FALSE(copy.IsValid());
}

TEST(CWeakReferenceTest, ReferenceFromFlagWithoutOwnerCountsButIsInvalid) {
  CWeakReference::Flag flag(nullptr);
  {
    CWeakReference ref(&flag);
    CWeakReference copy(ref);
    EXPECT_FALSE(ref.IsValid());
    EXPECT_EQ(2, ref.RefCount());
  }
  EXPECT_EQ(0, flag.RefCount());
  CWeakReference none(nullptr);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(0, none.RefCount());
}

TEST(CWeakReferenceTest, ReferencesCountOnTheSharedFlag) {
  CWeakReferenceOwner owner;
  EXPECT_FALSE(owner.HasRefs());
  {
    CWeakReference a = owner.GetRef();
    CWeakReference b = owner.GetRef();
    EXPECT_TRUE(owner.HasRefs());
    EXPECT_EQ(2, a.RefCount());
    EXPECT_EQ(2, b.RefCount());
    EXPECT_TRUE(a.IsValid());
    {
      CWeakReference c(a);
      EXPECT_EQ(3, b.RefCount());
    }
    EXPECT_EQ(2, b.RefCount());
  }
  EXPECT_FALSE(owner.HasRefs());
}

TEST(CWeakReferenceTest, AssignmentMovesCountBetweenFlags) {
  CWeakReferenceOwner first;
  CWeakReferenceOwner second;
  CWeakReference ref = first.GetRef();
  CWeakReference keep = second.GetRef();
  ref = keep;
  EXPECT_FALSE(first.HasRefs());
  EXPECT_EQ(2, keep.RefCount());

  ref = ref;  // self-assignment keeps flag and count
  EXPECT_TRUE(ref.IsValid());
  EXPECT_EQ(2, ref.RefCount());

  ref = CWeakReference();
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(1, keep.RefCount());
}

TEST(CWeakReferenceTest, InvalidateReachesEarlierAndLaterReferences) {
  CWeakReferenceOwner owner;
  CWeakReference before = owner.GetRef();
  owner.Invalidate();
  CWeakReference after = owner.GetRef();
  EXPECT_FALSE(before.IsValid());
  EXPECT_FALSE(after.IsValid());
  EXPECT_EQ(2, after.RefCount());
  EXPECT_TRUE(owner.HasRefs());
}

TEST(CWeakReferenceTest, ReferenceOutlivingOwnerIsInvalid) {
  auto owner = std::make_unique<CWeakReferenceOwner>();
  CWeakReference a = owner->GetRef();
  CWeakReference b = a;
  owner.reset();
  // Run under ASan this also proves the flag is still alive here and freed after b goes.
  EXPECT_FALSE(a.IsValid());
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(2, b.RefCount());
  CWeakReference c = b;
  EXPECT_FALSE(c.IsValid());
  a = CWeakReference();
  EXPECT_EQ(2, c.RefCount());
}

TEST(CWeakReferenceTest, OwnerDestroyedWhileOtherThreadsHoldReferences) {
  for (int iRound = 0; iRound < 50; ++iRound) {
    auto owner = std::make_unique<CWeakReferenceOwner>();
    std::vector<CWeakReference> refs(4, owner->GetRef());
    std::atomic<bool> bGo{false};
    std::atomic<int> iSawInvalid{0};
    std::vector<std::thread> workers;
    for (CWeakReference& ref : refs) {
      workers.emplace_back([&bGo, &iSawInvalid, ref]() mutable {
        while (!bGo.load()) std::this_thread::yield();
        while (ref.IsValid()) {
          CWeakReference copy(ref);
          (void)copy.RefCount();
        }
        ++iSawInvalid;
      });
    }
    refs.clear();
    bGo = true;
    owner.reset();
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(4, iSawInvalid.load());
  }
}

TEST(CWeakPtrBaseTest, ClientPointerFollowsOwner) {
  int iValue = 42;
  CWeakInt copy;
  {
    CWeakReferenceOwner owner;
    CWeakInt weak(owner.GetRef(), &iValue);
    ASSERT_NE(nullptr, weak.Get());
    copy = weak;
    CWeakInt second(copy);
    EXPECT_EQ(&iValue, second.Get());
  }
  EXPECT_EQ(nullptr, copy.Get());
  EXPECT_EQ(nullptr, CWeakInt().Get());
}

}  // namespace

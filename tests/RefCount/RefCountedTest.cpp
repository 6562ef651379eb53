#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Base/RefCounted.h"

namespace {

// Client classes reach the protected members the way a client template would.
template <typename TBase>
class CCounted : public TBase {
 public:
  using TBase::AddRef;
  using TBase::Release;
};

template <typename T>
class RefCountedBasesTest : public ::testing::Test {};
using Bases =
    ::testing::Types<Base::details::CRefCountedBase, Base::details::CRefCountedThreadSafeBase>;
TYPED_TEST_SUITE(RefCountedBasesTest, Bases);

TYPED_TEST(RefCountedBasesTest, ReleaseReportsZero) {
  CCounted<TypeParam> counted;
  EXPECT_EQ(0, counted.RefCount());
  counted.AddRef();
  EXPECT_TRUE(counted.HasOneRef());
  counted.AddRef();
  EXPECT_FALSE(counted.HasOneRef());
  EXPECT_EQ(2, counted.RefCount());
  EXPECT_FALSE(counted.Release());
  EXPECT_TRUE(counted.Release());
  EXPECT_EQ(0, counted.RefCount());
}

TYPED_TEST(RefCountedBasesTest, AssignmentCopiesCount) {
  CCounted<TypeParam> source;
  source.AddRef();
  source.AddRef();
  CCounted<TypeParam> target;
  target = source;
  EXPECT_EQ(2, target.RefCount());
}

TEST(RefCountedTest, OnlyTheAtomicBaseClaimsThreadSafety) {
  EXPECT_FALSE(Base::details::CRefCountedBase::InplementsThreadSafeReferenceCounting());
  EXPECT_TRUE(Base::details::CRefCountedThreadSafeBase::InplementsThreadSafeReferenceCounting());
}

TEST(RefCountedTest, ThreadSafeCountSurvivesConcurrentUse) {
  CCounted<Base::details::CRefCountedThreadSafeBase> counted;
  counted.AddRef();
  std::atomic<int> iZeroes{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        counted.AddRef();
        if (counted.Release()) ++iZeroes;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(0, iZeroes.load());
  EXPECT_TRUE(counted.HasOneRef());
}

TEST(MarkerBasesTest, NonThreadSafeAlwaysOnValidThread) {
  Base::CNonThreadSafe marker;
  Base::CNonThreadSafe other;
  marker = other;
  EXPECT_TRUE(marker.CalledOnValidThread());
  bool bOnWorker = false;
  std::thread worker([&] { bOnWorker = marker.CalledOnValidThread(); });
  worker.join();
  EXPECT_TRUE(bOnWorker);
}

}  // namespace

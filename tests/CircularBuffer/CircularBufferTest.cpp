/*
 * Checks a byte ring of fixed capacity through the two spans ReadBuffer hands out, which point
 * into the ring's own storage. Contents joins the spans into one vector, oldest byte first, and
 * most checks compare that with a counted Sequence. WrappedEight supplies a full ring whose
 * content crosses the end of the storage. Reading does not consume bytes, so a consumer reads,
 * copies and then calls EraseBegin, as the stream test does. The random test repeats all this
 * against a plain deque.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/CircularBuffer.h"

namespace {

using Base::CCircularBuffer;
using Span = std::pair<unsigned char*, size_t>;

// The count goes round at 256, so Sequence(254, 4) is 254, 255, 0, 1. Passing Sequence(...).data()
// straight to a call is fine, because the temporary lives until that full expression ends.
std::vector<unsigned char> Sequence(unsigned char first, size_t count) {
  std::vector<unsigned char> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// All stored bytes, oldest first, read through the two spans.
std::vector<unsigned char> Contents(CCircularBuffer& buffer) {
  // The first span holds the older bytes, so the order of the two copies matters. An empty span
  // adds nothing, which covers both a linear and an empty ring.
  Span first, second;
  buffer.ReadBuffer(first, second);
  std::vector<unsigned char> bytes(first.first, first.first + first.second);
  bytes.insert(bytes.end(), second.first, second.first + second.second);
  return bytes;
}

// Capacity 8 holding bytes 1..10 written as 5 + 5: the content wraps, first span 6 bytes.
CCircularBuffer WrappedEight() {
  CCircularBuffer buffer(8);
  EXPECT_TRUE(buffer.WriteBuffer(Sequence(1, 5).data(), 5));
  // The first write fills slots 0 to 4. This one takes slots 5 to 7, then 0 and 1, overwriting
  // bytes 1 and 2. The oldest byte is now 3 in slot 2, with six slots up to the end.
  EXPECT_TRUE(buffer.WriteBuffer(Sequence(6, 5).data(), 5));
  return buffer;
}

TEST(CCircularBufferTest, NewBufferIsEmpty) {
  CCircularBuffer buffer(16);
  EXPECT_EQ(16u, buffer.GetBufferCapacity());
  EXPECT_EQ(0u, buffer.GetBufferSize());
  EXPECT_TRUE(buffer.IsLinearized());
  // With nothing stored there is no oldest byte to point at, so callers must expect null.
  EXPECT_EQ(nullptr, buffer.Linearize());
  EXPECT_TRUE(Contents(buffer).empty());
}

TEST(CCircularBufferTest, OverfullWriteKeepsNewestBytes) {
  CCircularBuffer buffer = WrappedEight();
  EXPECT_EQ(8u, buffer.GetBufferSize());
  EXPECT_EQ(Sequence(3, 8), Contents(buffer));
}

TEST(CCircularBufferTest, WriteLargerThanCapacityIsRefused) {
  CCircularBuffer buffer(8);
  ASSERT_TRUE(buffer.WriteBuffer(Sequence(1, 3).data(), 3));
  // A write of nine bytes into eight slots is refused as a whole. It is not trimmed to its newest
  // eight, and the earlier content stays.
  EXPECT_FALSE(buffer.WriteBuffer(Sequence(10, 9).data(), 9));
  EXPECT_EQ(Sequence(1, 3), Contents(buffer));
  // A null pointer is accepted together with length 0 and changes nothing.
  EXPECT_TRUE(buffer.WriteBuffer(nullptr, 0));
  EXPECT_EQ(3u, buffer.GetBufferSize());
  EXPECT_TRUE(buffer.WriteBuffer(Sequence(20, 8).data(), 8));
  EXPECT_EQ(Sequence(20, 8), Contents(buffer));
}

TEST(CCircularBufferTest, ReadAcrossEndGivesTwoSpans) {
  CCircularBuffer buffer = WrappedEight();
  Span first, second;
  buffer.ReadBuffer(first, second);
  EXPECT_EQ(6u, first.second);
  EXPECT_EQ(2u, second.second);
  EXPECT_FALSE(buffer.IsLinearized());

  // Linearize rearranges the bytes inside the storage, so spans taken before it no longer describe
  // the content and have to be read again.
  unsigned char* pOldest = buffer.Linearize();
  ASSERT_NE(nullptr, pOldest);
  EXPECT_EQ(Sequence(3, 8), std::vector<unsigned char>(pOldest, pOldest + 8));
  EXPECT_TRUE(buffer.IsLinearized());
  buffer.ReadBuffer(first, second);
  EXPECT_EQ(pOldest, first.first);
  EXPECT_EQ(8u, first.second);
  EXPECT_EQ(0u, second.second);
}

TEST(CCircularBufferTest, ReadWithLengthCutsSpans) {
  // 10 bytes stored in a ring of 12 so that the first span holds 2 of them.
  CCircularBuffer buffer(12);
  ASSERT_TRUE(buffer.WriteBuffer(Sequence(0, 10).data(), 10));
  // Erasing everything leaves the start at slot 10, not at 0. The next ten bytes then fill slots
  // 10 and 11 and go on in slots 0 to 7.
  buffer.EraseBegin(10);
  ASSERT_TRUE(buffer.WriteBuffer(Sequence(1, 10).data(), 10));
  struct Case {
    size_t length, firstLen, secondLen;
  };
  // The first span is used up before the second: length 3 gives 2 + 1. A length of 50 is cut to
  // the ten stored bytes.
  const Case kCases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {10, 2, 8}, {50, 2, 8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    Span first, second;
    buffer.ReadBuffer(first, second, c.length);
    EXPECT_EQ(c.firstLen, first.second);
    EXPECT_EQ(c.secondLen, second.second);
    // Holds for length 0 too: the first span is empty then, but its pointer still refers to the
    // oldest byte.
    EXPECT_EQ(1, first.first[0]);
    if (c.secondLen > 0) {
      EXPECT_EQ(3, second.first[0]);
    }
  }
  EXPECT_EQ(10u, buffer.GetBufferSize());
}

TEST(CCircularBufferTest, EraseRemovesFromEitherEnd) {
  CCircularBuffer buffer = WrappedEight();
  buffer.EraseBegin(2);
  // Bytes 3 to 10 lose 3 and 4 at the front. Taking three from the back then leaves 5, 6 and 7.
  EXPECT_EQ(Sequence(5, 6), Contents(buffer));
  buffer.EraseeEnd(3);
  EXPECT_EQ(Sequence(5, 3), Contents(buffer));
  buffer.Clear();
  EXPECT_EQ(0u, buffer.GetBufferSize());
  EXPECT_EQ(8u, buffer.GetBufferCapacity());
}

TEST(CCircularBufferTest, EraseMoreThanStoredEmptiesAndRingStaysUsable) {
  for (bool bFromBegin : {true, false}) {
    SCOPED_TRACE(bFromBegin ? "EraseBegin" : "EraseeEnd");
    CCircularBuffer buffer = WrappedEight();
    if (bFromBegin) {
      buffer.EraseBegin(100);
    } else {
      buffer.EraseeEnd(100);
    }
    EXPECT_EQ(0u, buffer.GetBufferSize());
    // Refilling to the full capacity shows that the oversized erase left the start and end
    // positions inside the storage.
    ASSERT_TRUE(buffer.WriteBuffer(Sequence(40, 8).data(), 8));
    EXPECT_EQ(Sequence(40, 8), Contents(buffer));
  }
}

TEST(CCircularBufferTest, CopyIsDeepAndLinear) {
  CCircularBuffer source = WrappedEight();
  CCircularBuffer copy(source);
  // Starts with a different capacity, so the check for 8 proves that assignment takes over the
  // capacity along with the bytes.
  CCircularBuffer assigned(2);
  assigned = source;
  for (CCircularBuffer* pCopy : {&copy, &assigned}) {
    EXPECT_EQ(8u, pCopy->GetBufferCapacity());
    EXPECT_TRUE(pCopy->IsLinearized());
    EXPECT_EQ(Sequence(3, 8), Contents(*pCopy));
  }
  Span sourceFirst, copyFirst, unused;
  source.ReadBuffer(sourceFirst, unused);
  copy.ReadBuffer(copyFirst, unused);
  EXPECT_NE(sourceFirst.first, copyFirst.first);
  // The source is full, so this overwrites its oldest bytes in place. Storage shared with the copy
  // would show the change.
  ASSERT_TRUE(source.WriteBuffer(Sequence(100, 4).data(), 4));
  EXPECT_EQ(Sequence(3, 8), Contents(copy));
}

TEST(CCircularBufferTest, StreamInOddPiecesComesOutInOrder) {
  CCircularBuffer buffer(64);
  std::vector<unsigned char> written, read;
  unsigned char next = 0;
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 1 to 23 in an irregular order, so writes meet the end of the storage at
    // many offsets.
    size_t length = 1 + (i * 7) % 23;
    std::vector<unsigned char> piece = Sequence(next, length);
    next = static_cast<unsigned char>(next + length);
    // An overfull write succeeds and drops the oldest bytes, so an overflow has to be caught here,
    // before it turns into a confusing mismatch at the end.
    ASSERT_LE(buffer.GetBufferSize() + length, buffer.GetBufferCapacity());
    ASSERT_TRUE(buffer.WriteBuffer(piece.data(), length));
    written.insert(written.end(), piece.begin(), piece.end());
    Span first, second;
    // Reads alternate small and large so that the ring wraps often but never overflows.
    size_t want = i % 2 == 0 ? 3 : 30;
    buffer.ReadBuffer(first, second, want);
    size_t got = first.second + second.second;
    read.insert(read.end(), first.first, first.first + first.second);
    read.insert(read.end(), second.first, second.first + second.second);
    // Erases what was really delivered, which can be less than was asked for.
    buffer.EraseBegin(got);
  }
  std::vector<unsigned char> rest = Contents(buffer);
  read.insert(read.end(), rest.begin(), rest.end());
  EXPECT_EQ(written, read);
}

// Random writes (empty, overfull, refused, and from the ring's own spans), erases at both ends
// beyond the size, clears, linearizations and copies, checked after every step against a deque
// that keeps the newest `capacity` bytes.
TEST(CCircularBufferTest, RandomOperationsMatchDequeModel) {
  std::mt19937 random(20261222);
  // Both ends are included: upTo(9) gives 0 to 9.
  auto upTo = [&random](size_t most) {
    return std::uniform_int_distribution<size_t>(0, most)(random);
  };
  for (size_t capacity : {1u, 7u, 64u, 1000u}) {
    SCOPED_TRACE(capacity);
    CCircularBuffer buffer(capacity);
    std::deque<unsigned char> model;
    auto append = [&model, capacity](const std::vector<unsigned char>& bytes) {
      model.insert(model.end(), bytes.begin(), bytes.end());
      while (model.size() > capacity) model.pop_front();
    };
    unsigned char next = 0;
    for (int step = 0; step < 2000; ++step) {
      SCOPED_TRACE(step);
      // Four of the ten values write new bytes, and 8 and 9 both reach the default branch that
      // copies.
      switch (upTo(9)) {
        case 0:
        case 1:
        case 2:
        case 3: {
          // The one length above the capacity is the refused case. The model takes over the bytes
          // only if the ring did.
          const size_t length = upTo(capacity + 1);
          const std::vector<unsigned char> bytes = Sequence(next, length);
          next = static_cast<unsigned char>(next + length);
          const bool bWritten = buffer.WriteBuffer(bytes.data(), length);
          ASSERT_EQ(length <= capacity, bWritten);
          if (bWritten) append(bytes);
          break;
        }
        case 4: {
          Span spans[2];
          buffer.ReadBuffer(spans[0], spans[1]);
          const Span& source = spans[upTo(1)];
          const size_t length = upTo(source.second);
          // Copied before the write, because the source lies inside the ring and the write may
          // overwrite it. The length cannot exceed one span, so the write has to succeed.
          const std::vector<unsigned char> bytes(source.first, source.first + length);
          ASSERT_TRUE(buffer.WriteBuffer(source.first, length));
          append(bytes);
          break;
        }
        case 5: {
          const size_t n = upTo(capacity + 2);
          buffer.EraseBegin(n);
          // The erase count may exceed the size. The ring accepts that, but moving a deque
          // iterator past its end is undefined, hence the clamp.
          model.erase(model.begin(), model.begin() + std::min(n, model.size()));
          break;
        }
        case 6: {
          const size_t n = upTo(capacity + 2);
          buffer.EraseeEnd(n);
          model.erase(model.end() - std::min(n, model.size()), model.end());
          break;
        }
        case 7:
          // Clears in one of four cases and linearizes in the others, so the ring is seldom
          // emptied this way.
          if (upTo(3) == 0) {
            buffer.Clear();
            model.clear();
          } else {
            buffer.Linearize();
          }
          break;
        default: {
          // A copy is linear, so assigning it back also resets where the content starts in the
          // storage.
          CCircularBuffer copy(buffer);
          buffer = copy;
          break;
        }
      }
      ASSERT_EQ(model.size(), buffer.GetBufferSize());
      ASSERT_EQ(std::vector<unsigned char>(model.begin(), model.end()), Contents(buffer));
      Span first, second;
      buffer.ReadBuffer(first, second);
      // An empty ring whose start is not the start of the storage counts as not linearized.
      if (!model.empty()) {
        ASSERT_EQ(second.second == 0, buffer.IsLinearized());
      }
    }
  }
}

TEST(CCircularBufferTest, HugeCapacityThrowsLengthError) {
  try {
    // The largest size_t value. The exception leaves the constructor, so FAIL is reached only if
    // none was thrown.
    CCircularBuffer buffer(static_cast<size_t>(-1));
    FAIL() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ("circular_buffer", e.what());
  }
}

}  // namespace

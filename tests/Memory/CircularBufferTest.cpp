/*
 * Checks the byte ring: a write appends and, when room runs out, pushes out the oldest bytes,
 * while a read hands out up to two spans into the storage and removes nothing. Taking data
 * therefore means reading the spans, copying them and then calling EraseBegin. Most tests start
 * from a ring whose content already wraps, since that is where the position arithmetic matters,
 * and compare the bytes from oldest to newest.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/CircularBuffer.h"

namespace {

using Base::CCircularBuffer;
using Span = std::pair<unsigned char*, size_t>;

// Bytes counting up from first; after 255 the count goes on at 0, which the stream test relies on.
std::vector<unsigned char> Sequence(unsigned char first, size_t count) {
  std::vector<unsigned char> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// All stored bytes, oldest first, read through the two spans.
std::vector<unsigned char> Contents(CCircularBuffer& buffer) {
  // Each span is a start and a length. The second follows the first in age and has length 0 when
  // the content does not wrap.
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
  EXPECT_TRUE(buffer.WriteBuffer(Sequence(6, 5).data(), 5));
  return buffer;
}

// An empty ring counts as linear, but Linearize has no oldest byte to point to and returns null.
TEST(CCircularBufferTest, NewBufferIsEmpty) {
  CCircularBuffer buffer(16);
  EXPECT_EQ(16u, buffer.GetBufferCapacity());
  EXPECT_EQ(0u, buffer.GetBufferSize());
  EXPECT_TRUE(buffer.IsLinearized());
  EXPECT_EQ(nullptr, buffer.Linearize());
  EXPECT_TRUE(Contents(buffer).empty());
}

TEST(CCircularBufferTest, OverfullWriteKeepsNewestBytes) {
  CCircularBuffer buffer = WrappedEight();
  EXPECT_EQ(8u, buffer.GetBufferSize());
  // 10 bytes into 8 places drop 1 and 2, so 3 to 10 remain.
  EXPECT_EQ(Sequence(3, 8), Contents(buffer));
}

TEST(CCircularBufferTest, WriteLargerThanCapacityIsRefused) {
  CCircularBuffer buffer(8);
  ASSERT_TRUE(buffer.WriteBuffer(Sequence(1, 3).data(), 3));
  // A single write above the capacity is refused as a whole, without storing its last 8 bytes, and
  // the old content stays.
  EXPECT_FALSE(buffer.WriteBuffer(Sequence(10, 9).data(), 9));
  EXPECT_EQ(Sequence(1, 3), Contents(buffer));
  EXPECT_TRUE(buffer.WriteBuffer(nullptr, 0));
  EXPECT_EQ(3u, buffer.GetBufferSize());
  // A write of exactly the capacity is allowed and replaces everything stored.
  EXPECT_TRUE(buffer.WriteBuffer(Sequence(20, 8).data(), 8));
  EXPECT_EQ(Sequence(20, 8), Contents(buffer));
}

TEST(CCircularBufferTest, ReadAcrossEndGivesTwoSpans) {
  CCircularBuffer buffer = WrappedEight();
  Span first, second;
  buffer.ReadBuffer(first, second);
  // Bytes 9 and 10 went into places 0 and 1, so the oldest byte, 3, lies in place 2: six bytes run
  // to the end and two follow from the start.
  EXPECT_EQ(6u, first.second);
  EXPECT_EQ(2u, second.second);
  EXPECT_FALSE(buffer.IsLinearized());

  // Linearize moves the bytes within the ring, so the spans read before it no longer describe the
  // content and are read again below.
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
  // Empties the ring but leaves its position at place 10 of 12. The next 10 bytes then fill places
  // 10 and 11 and go on with eight from place 0.
  buffer.EraseBegin(10);
  ASSERT_TRUE(buffer.WriteBuffer(Sequence(1, 10).data(), 10));
  struct Case {
    size_t length, firstLen, secondLen;
  };
  // The length is served from the first span and then from the second: 3 gives 2 + 1, and 50 is
  // cut to the 10 bytes stored.
  const Case kCases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {10, 2, 8}, {50, 2, 8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    Span first, second;
    buffer.ReadBuffer(first, second, c.length);
    EXPECT_EQ(c.firstLen, first.second);
    EXPECT_EQ(c.secondLen, second.second);
    // Holds for length 0 too: the empty first span still points at the oldest byte.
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
  // 3 to 10 without the two oldest is 5 to 10; taking three from the end then leaves 5 to 7.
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
    // Filling the whole ring again shows that the oversized erase left its positions valid.
    ASSERT_TRUE(buffer.WriteBuffer(Sequence(40, 8).data(), 8));
    EXPECT_EQ(Sequence(40, 8), Contents(buffer));
  }
}

TEST(CCircularBufferTest, CopyIsDeepAndLinear) {
  CCircularBuffer source = WrappedEight();
  CCircularBuffer copy(source);
  // Starts with capacity 2 to show that assignment takes over the source's capacity along with its
  // bytes.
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
  // Overwrites the four oldest bytes of the source; a copy sharing its storage would change too.
  ASSERT_TRUE(source.WriteBuffer(Sequence(100, 4).data(), 4));
  EXPECT_EQ(Sequence(3, 8), Contents(copy));
}

TEST(CCircularBufferTest, StreamInOddPiecesComesOutInOrder) {
  CCircularBuffer buffer(64);
  std::vector<unsigned char> written, read;
  unsigned char next = 0;
  for (int i = 0; i < 200; ++i) {
    // Lengths from 1 to 23 in a changing order, so that the wrap falls at different points of a
    // piece.
    size_t length = 1 + (i * 7) % 23;
    std::vector<unsigned char> piece = Sequence(next, length);
    next = static_cast<unsigned char>(next + length);
    // An overfull write succeeds and silently drops old bytes, so the test first makes sure that
    // the piece fits.
    ASSERT_LE(buffer.GetBufferSize() + length, buffer.GetBufferCapacity());
    ASSERT_TRUE(buffer.WriteBuffer(piece.data(), length));
    written.insert(written.end(), piece.begin(), piece.end());
    Span first, second;
    // Reads alternate small and large so that the ring wraps often but never overflows.
    size_t want = i % 2 == 0 ? 3 : 30;
    buffer.ReadBuffer(first, second, want);
    // May be less than wanted: the first round stores 1 byte and asks for 3. Only what was really
    // read may be erased.
    size_t got = first.second + second.second;
    read.insert(read.end(), first.first, first.first + first.second);
    read.insert(read.end(), second.first, second.first + second.second);
    // Comes after both spans were copied, because they point into the ring's own storage.
    buffer.EraseBegin(got);
  }
  std::vector<unsigned char> rest = Contents(buffer);
  read.insert(read.end(), rest.begin(), rest.end());
  EXPECT_EQ(written, read);
}

TEST(CCircularBufferTest, HugeCapacityThrowsLengthError) {
  try {
    // The largest size_t value: the request must fail with length_error and this exact text.
    // Another exception type is not caught here and fails the test.
    CCircularBuffer buffer(static_cast<size_t>(-1));
    FAIL() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ("circular_buffer", e.what());
  }
}

}  // namespace

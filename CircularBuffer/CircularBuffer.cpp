#include <algorithm>
#include <boost/version.hpp>
#include <cstring>
#include <functional>

#include "Base/CircularBuffer.h"

// Every way the container's public interface offers to grow the ring (range insert, resize,
// push_back) constructs the bytes one at a time, in a loop the compiler cannot vectorise since
// each byte store may alias the ring's own pointers: about 1 GB/s. The container befriends
// every instance of its iterator template, so this one, keyed to a tag of ours, copies into the
// free space with memcpy and advances the bookkeeping as the container's own insert does.
// Pinned to the Boost release whose internals were checked; others keep the range insert.
#if BOOST_VERSION / 100 == 1074 && !BOOST_CB_ENABLE_DEBUG
#define BASE_RING_FAST_APPEND 1
namespace Base {
namespace {
struct RingAppendTag {};
}  // namespace
}  // namespace Base

namespace boost {
namespace cb_details {
template <>
struct iterator<boost::circular_buffer<unsigned char>, Base::RingAppendTag> {
  using Ring = boost::circular_buffer<unsigned char>;

  static bool OverlapsStorage(const Ring& ring, const unsigned char* data, size_t length) {
    const std::less<const unsigned char*> before;
    return before(data, ring.m_end) && before(ring.m_buff, data + length);
  }

  // `length` is at most ring.reserve(), so only free space is written.
  static void Append(Ring& ring, const unsigned char* data, size_t length) {
    const size_t toEnd = std::min(length, static_cast<size_t>(ring.m_end - ring.m_last));
    std::memcpy(ring.m_last, data, toEnd);
    std::memcpy(ring.m_buff, data + toEnd, length - toEnd);
    ring.m_last = ring.add(ring.m_last, length);
    ring.m_size += length;
  }
};
}  // namespace cb_details
}  // namespace boost

namespace Base {
namespace {
using RingAppend =
    boost::cb_details::iterator<boost::circular_buffer<unsigned char>, RingAppendTag>;
}  // namespace
}  // namespace Base
#endif

namespace Base {

CCircularBuffer::CCircularBuffer(size_t capacity) : m_buffer(capacity), m_nCapacity(capacity) {}

CCircularBuffer::CCircularBuffer(const CCircularBuffer& other)
    : m_buffer(other.m_buffer), m_nCapacity(other.m_nCapacity) {}

CCircularBuffer& CCircularBuffer::operator=(const CCircularBuffer& other) {
  if (this == &other) return *this;
  m_buffer = other.m_buffer;
  m_nCapacity = other.m_nCapacity;
  return *this;
}

CCircularBuffer::~CCircularBuffer() {}

size_t CCircularBuffer::GetBufferCapacity() const { return m_nCapacity; }

size_t CCircularBuffer::GetBufferSize() const { return m_buffer.size(); }

bool CCircularBuffer::WriteBuffer(const unsigned char* data, size_t length) {
  if (length > m_nCapacity) return false;
  if (length == 0) return true;
#ifdef BASE_RING_FAST_APPEND
  // A source inside the ring (a span from ReadBuffer) may overlap the bytes about to be
  // overwritten; the range insert below reads each byte before it can be overwritten.
  if (!RingAppend::OverlapsStorage(m_buffer, data, length)) {
    // Dropping the oldest bytes first (constant time for bytes) makes room for the whole write.
    const size_t freeBytes = m_buffer.reserve();
    if (length > freeBytes) m_buffer.erase_begin(length - freeBytes);
    RingAppend::Append(m_buffer, data, length);
    return true;
  }
#endif
  // The range insert at end() fills the free space and then overwrites the oldest bytes in
  // order, so the ring keeps the newest min(size + length, capacity) bytes, the written last.
  m_buffer.insert(m_buffer.end(), data, data + length);
  return true;
}

void CCircularBuffer::ReadBuffer(std::pair<unsigned char*, size_t>& first,
                                 std::pair<unsigned char*, size_t>& second) {
  first = m_buffer.array_one();
  second = m_buffer.array_two();
}

void CCircularBuffer::ReadBuffer(std::pair<unsigned char*, size_t>& first,
                                 std::pair<unsigned char*, size_t>& second, size_t length) {
  ReadBuffer(first, second);
  if (first.second >= length) {
    first.second = length;
    second.second = 0;
    return;
  }
  const size_t rest = length - first.second;
  if (second.second >= rest) second.second = rest;
}

unsigned char* CCircularBuffer::Linearize() { return m_buffer.linearize(); }

bool CCircularBuffer::IsLinearized() const { return m_buffer.is_linearized(); }

// The container's erase functions assume a count within the size; a larger one would leave
// the ring's bookkeeping corrupt, so the count is clamped.
void CCircularBuffer::EraseBegin(size_t n) { m_buffer.erase_begin(std::min(n, m_buffer.size())); }

void CCircularBuffer::EraseeEnd(size_t n) { m_buffer.erase_end(std::min(n, m_buffer.size())); }

void CCircularBuffer::Clear() { m_buffer.clear(); }

}  // namespace Base

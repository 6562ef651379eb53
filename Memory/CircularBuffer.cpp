#include <algorithm>

#include "Base/CircularBuffer.h"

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
  // The range insert at end() fills the free space and then overwrites the oldest bytes, so
  // the ring keeps the newest min(size + length, capacity) bytes with the written ones last.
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

// A bounded first-in, first-out store of bytes over a ring of fixed capacity.
#pragma once

#include <boost/circular_buffer.hpp>
#include <cstddef>
#include <utility>

#include "Base/Portability.h"

namespace Base {

// Appends at the newest end, overwriting the oldest bytes when full; readers look at the stored
// bytes in place, as at most two spans, and then erase what they consumed. No allocation after
// construction. No lock: one thread at a time, or the caller locks.
//
// A span is (address of the first byte, number of bytes). Spans point into the ring and stay
// valid until the next call that changes the buffer (write, erase, clear, linearize,
// assignment, destruction).
class BASE_API CCircularBuffer {
 public:
  // Allocates `capacity` bytes at once. Throws std::length_error ("circular_buffer") above the
  // container's maximum size, else std::bad_alloc when the storage cannot be allocated.
  CCircularBuffer(size_t capacity);
  // Deep copies: same capacity and content, the copy's content at the start of its storage.
  CCircularBuffer(const CCircularBuffer& other);
  CCircularBuffer& operator=(const CCircularBuffer& other);
  ~CCircularBuffer();

  size_t GetBufferCapacity() const;
  size_t GetBufferSize() const;

  // False, and nothing changes, when length exceeds the capacity. Otherwise appends the bytes
  // at the newest end, overwriting the oldest stored bytes where there is no free space, and
  // returns true (a length of 0 changes nothing).
  bool WriteBuffer(const unsigned char* data, size_t length);

  // The two spans that hold all stored bytes, oldest first. When the content does not wrap,
  // `second` is the start of the storage with length 0. Nothing is removed.
  void ReadBuffer(std::pair<unsigned char*, size_t>& first,
                  std::pair<unsigned char*, size_t>& second);
  // The same spans cut to the oldest min(length, GetBufferSize()) bytes. Nothing is removed.
  void ReadBuffer(std::pair<unsigned char*, size_t>& first,
                  std::pair<unsigned char*, size_t>& second, size_t length);

  // Moves the bytes so that they are contiguous, oldest first, and returns the address of the
  // oldest byte; null when the buffer is empty.
  unsigned char* Linearize();
  // True when the stored bytes do not wrap past the end of the storage.
  bool IsLinearized() const;

  // Remove the n oldest (EraseBegin) or newest (EraseeEnd) bytes; a count above
  // GetBufferSize() removes all of them.
  void EraseBegin(size_t n);
  void EraseeEnd(size_t n);
  void Clear();

 private:
  boost::circular_buffer<unsigned char> m_buffer;
  size_t m_nCapacity;
};

}  // namespace Base

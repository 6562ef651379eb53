// A bounded first-in, first-out store of bytes over a ring (header-only, over the C interface;
// see Base/HostBridge.h), with the members and rules of the library's own Base/CircularBuffer.h.
// The ring is the library's; spans point into it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Buffer.h"

namespace Base {
inline namespace host_v1 {

class CCircularBuffer {
 public:
  // Throws std::length_error ("circular_buffer") above the container's maximum size, else
  // std::bad_alloc when the storage cannot be allocated.
  CCircularBuffer(size_t capacity) {
    const base_result iResult = base_buffer_Create(capacity, &m_pBuffer);
    if (iResult == BASE_E_INVALID_ARG) throw std::length_error("circular_buffer");
    host::ThrowIfNoMemory(iResult);
  }
  CCircularBuffer(const CCircularBuffer& other) {
    host::ThrowIfNoMemory(base_buffer_Copy(other.m_pBuffer, &m_pBuffer));
  }
  CCircularBuffer& operator=(const CCircularBuffer& other) {
    if (this == &other) return *this;
    base_buffer* pCopy = nullptr;
    host::ThrowIfNoMemory(base_buffer_Copy(other.m_pBuffer, &pCopy));
    base_buffer_Destroy(m_pBuffer);
    m_pBuffer = pCopy;
    return *this;
  }
  ~CCircularBuffer() { base_buffer_Destroy(m_pBuffer); }

  size_t GetBufferCapacity() const {
    size_t iCapacity = 0;
    base_buffer_GetBufferCapacity(m_pBuffer, &iCapacity);
    return iCapacity;
  }
  size_t GetBufferSize() const {
    size_t iSize = 0;
    base_buffer_GetBufferSize(m_pBuffer, &iSize);
    return iSize;
  }
  bool WriteBuffer(const unsigned char* data, size_t length) {
    return base_buffer_WriteBuffer(m_pBuffer, data, length) == BASE_OK;
  }
  void ReadBuffer(std::pair<unsigned char*, size_t>& first,
                  std::pair<unsigned char*, size_t>& second) {
    ReadBuffer(first, second, static_cast<size_t>(-1));
  }
  void ReadBuffer(std::pair<unsigned char*, size_t>& first,
                  std::pair<unsigned char*, size_t>& second, size_t length) {
    base_buffer_span a{};
    base_buffer_span b{};
    base_buffer_ReadBuffer(m_pBuffer, length, &a, &b);
    first = {a.data, a.length};
    second = {b.data, b.length};
  }
  unsigned char* Linearize() {
    unsigned char* pData = nullptr;
    base_buffer_Linearize(m_pBuffer, &pData);
    return pData;
  }
  bool IsLinearized() const {
    int32_t iLinear = 0;
    base_buffer_IsLinearized(m_pBuffer, &iLinear);
    return iLinear != 0;
  }
  void EraseBegin(size_t n) { base_buffer_EraseBegin(m_pBuffer, n); }
  void EraseeEnd(size_t n) { base_buffer_EraseeEnd(m_pBuffer, n); }
  void Clear() { base_buffer_Clear(m_pBuffer); }

 private:
  base_buffer* m_pBuffer = nullptr;
};

}  // namespace host_v1
}  // namespace Base

// The circular buffer behind the C interface.
#include <stdexcept>
#include <utility>

#include "Base/CircularBuffer.h"
#include "Base/c/Buffer.h"
#include "CInterface/Guard.h"

using Base::capi::Guarded;

struct base_buffer {
  explicit base_buffer(size_t iCapacity) : buffer(iCapacity) {}
  Base::CCircularBuffer buffer;
};

extern "C" {

base_result BASE_CALL base_buffer_Create(size_t iCapacity, base_buffer** ppBuffer) {
  if (ppBuffer == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    try {
      *ppBuffer = new base_buffer(iCapacity);
    } catch (const std::length_error&) {
      return BASE_E_INVALID_ARG;
    }
    return BASE_OK;
  });
}

base_result BASE_CALL base_buffer_Copy(const base_buffer* pBuffer, base_buffer** ppCopy) {
  if (pBuffer == nullptr || ppCopy == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *ppCopy = new base_buffer(*pBuffer);
    return BASE_OK;
  });
}

void BASE_CALL base_buffer_Destroy(base_buffer* pBuffer) { delete pBuffer; }

base_result BASE_CALL base_buffer_GetBufferCapacity(const base_buffer* pBuffer, size_t* pCapacity) {
  if (pBuffer == nullptr || pCapacity == nullptr) return BASE_E_INVALID_ARG;
  *pCapacity = pBuffer->buffer.GetBufferCapacity();
  return BASE_OK;
}

base_result BASE_CALL base_buffer_GetBufferSize(const base_buffer* pBuffer, size_t* pSize) {
  if (pBuffer == nullptr || pSize == nullptr) return BASE_E_INVALID_ARG;
  *pSize = pBuffer->buffer.GetBufferSize();
  return BASE_OK;
}

base_result BASE_CALL base_buffer_WriteBuffer(base_buffer* pBuffer, const unsigned char* pData,
                                              size_t iLength) {
  if (pBuffer == nullptr || (pData == nullptr && iLength != 0)) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return pBuffer->buffer.WriteBuffer(pData, iLength) ? BASE_OK : BASE_E_FAILED; });
}

base_result BASE_CALL base_buffer_ReadBuffer(base_buffer* pBuffer, size_t iLength,
                                             base_buffer_span* pFirst, base_buffer_span* pSecond) {
  if (pBuffer == nullptr || pFirst == nullptr || pSecond == nullptr) return BASE_E_INVALID_ARG;
  std::pair<unsigned char*, size_t> first;
  std::pair<unsigned char*, size_t> second;
  pBuffer->buffer.ReadBuffer(first, second, iLength);
  *pFirst = base_buffer_span{first.first, first.second};
  *pSecond = base_buffer_span{second.first, second.second};
  return BASE_OK;
}

base_result BASE_CALL base_buffer_Linearize(base_buffer* pBuffer, unsigned char** ppData) {
  if (pBuffer == nullptr || ppData == nullptr) return BASE_E_INVALID_ARG;
  *ppData = pBuffer->buffer.Linearize();
  return BASE_OK;
}

base_result BASE_CALL base_buffer_IsLinearized(const base_buffer* pBuffer, int32_t* pLinear) {
  if (pBuffer == nullptr || pLinear == nullptr) return BASE_E_INVALID_ARG;
  *pLinear = pBuffer->buffer.IsLinearized() ? 1 : 0;
  return BASE_OK;
}

base_result BASE_CALL base_buffer_EraseBegin(base_buffer* pBuffer, size_t n) {
  if (pBuffer == nullptr) return BASE_E_INVALID_ARG;
  pBuffer->buffer.EraseBegin(n);
  return BASE_OK;
}

base_result BASE_CALL base_buffer_EraseeEnd(base_buffer* pBuffer, size_t n) {
  if (pBuffer == nullptr) return BASE_E_INVALID_ARG;
  pBuffer->buffer.EraseeEnd(n);
  return BASE_OK;
}

base_result BASE_CALL base_buffer_Clear(base_buffer* pBuffer) {
  if (pBuffer == nullptr) return BASE_E_INVALID_ARG;
  pBuffer->buffer.Clear();
  return BASE_OK;
}

}  // extern "C"

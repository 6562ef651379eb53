/* The circular byte buffer through the C interface, with the rules of Base/CircularBuffer.h:
 * a bounded FIFO that overwrites its oldest bytes when full. One thread at a time. */
#ifndef BASE_C_BUFFER_H
#define BASE_C_BUFFER_H

#include "Base/c/Common.h"

BASE_C_BEGIN

typedef struct base_buffer base_buffer;

/* A span into the ring, valid until the next call that changes the buffer. */
typedef struct base_buffer_span {
  unsigned char* data;
  size_t length;
} base_buffer_span;

/* BASE_E_INVALID_ARG when capacity is beyond the container's maximum size (where the C++
 * constructor throws std::length_error), BASE_E_NO_MEMORY when the storage cannot be allocated. */
BASE_API base_result BASE_CALL base_buffer_Create(size_t capacity, base_buffer** buffer);
/* A deep copy. */
BASE_API base_result BASE_CALL base_buffer_Copy(const base_buffer* buffer, base_buffer** copy);
BASE_API void BASE_CALL base_buffer_Destroy(base_buffer* buffer);
BASE_API base_result BASE_CALL base_buffer_GetBufferCapacity(const base_buffer* buffer,
                                                             size_t* capacity);
BASE_API base_result BASE_CALL base_buffer_GetBufferSize(const base_buffer* buffer, size_t* size);
/* BASE_E_FAILED (nothing changes) when length exceeds the capacity. */
BASE_API base_result BASE_CALL base_buffer_WriteBuffer(base_buffer* buffer,
                                                       const unsigned char* data, size_t length);
/* The spans of the oldest min(length, size) bytes; SIZE_MAX for all of them. */
BASE_API base_result BASE_CALL base_buffer_ReadBuffer(base_buffer* buffer, size_t length,
                                                      base_buffer_span* first,
                                                      base_buffer_span* second);
/* *data receives the oldest byte's address after making the bytes contiguous (NULL: empty). */
BASE_API base_result BASE_CALL base_buffer_Linearize(base_buffer* buffer, unsigned char** data);
BASE_API base_result BASE_CALL base_buffer_IsLinearized(const base_buffer* buffer, int32_t* linear);
BASE_API base_result BASE_CALL base_buffer_EraseBegin(base_buffer* buffer, size_t n);
BASE_API base_result BASE_CALL base_buffer_EraseeEnd(base_buffer* buffer, size_t n);
BASE_API base_result BASE_CALL base_buffer_Clear(base_buffer* buffer);

BASE_C_END

#endif

// The exported names and layout of the circular buffer exactly as clients compile against them:
// a signature that drifts breaks every client that names it, so each one is pinned here.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "Base/CircularBuffer.h"
#include "tests/support/PinSignature.h"

namespace {

using Base::CCircularBuffer;

#define PIN BASE_PIN_SIGNATURE

using Span = std::pair<unsigned char*, size_t>;
static_assert(std::is_constructible_v<CCircularBuffer, size_t>);
static_assert(std::is_copy_constructible_v<CCircularBuffer> &&
              std::is_copy_assignable_v<CCircularBuffer>);
static_assert(!std::is_polymorphic_v<CCircularBuffer>);
PIN(size_t (CCircularBuffer::*)() const, CCircularBuffer::GetBufferCapacity);
PIN(size_t (CCircularBuffer::*)() const, CCircularBuffer::GetBufferSize);
PIN(bool (CCircularBuffer::*)(const unsigned char*, size_t), CCircularBuffer::WriteBuffer);
PIN(void (CCircularBuffer::*)(Span&, Span&), CCircularBuffer::ReadBuffer);
PIN(void (CCircularBuffer::*)(Span&, Span&, size_t), CCircularBuffer::ReadBuffer);
PIN(unsigned char* (CCircularBuffer::*)(), CCircularBuffer::Linearize);
PIN(bool (CCircularBuffer::*)() const, CCircularBuffer::IsLinearized);
PIN(void (CCircularBuffer::*)(size_t), CCircularBuffer::EraseBegin);
PIN(void (CCircularBuffer::*)(size_t), CCircularBuffer::EraseeEnd);
PIN(void (CCircularBuffer::*)(), CCircularBuffer::Clear);
// The ring and the capacity, by value, are the whole exported layout.
static_assert(sizeof(CCircularBuffer) ==
              sizeof(boost::circular_buffer<unsigned char>) + sizeof(size_t));

#undef PIN

}  // namespace

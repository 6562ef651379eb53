// The exported names and types of the pipe lines exactly as clients compile against them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "Base/PipeLine.h"
#include "tests/support/PinSignature.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;

// A short local name for the macro, which takes a pointer-to-member type first and the member
// second.
#define PIN BASE_PIN_SIGNATURE

PIN(bool (CPipeLine::*)(), CPipeLine::Connect);
// The const belongs to the type being pinned; dropping it from the member would break callers that
// hold a const object.
PIN(bool (CPipeLine::*)() const, CPipeLine::IsConnect);
PIN(void (CPipeLine::*)(), CPipeLine::Close);
PIN(void (CPipeLine::*)(), CPipeLine::Read);
PIN(std::string (CPipeLine::*)() const, CPipeLine::PipeName);
PIN(CPipeLine& (CPipeLine::*)(const CPipeLine&), CPipeLine::operator=);
PIN(bool (CMessagePipeLine::*)(const std::string&), CMessagePipeLine::TransMessage);
PIN(CMessagePipeLine& (CMessagePipeLine::*)(const CMessagePipeLine&), CMessagePipeLine::operator=);
PIN(void (CMessagePipeLine::CListener::*)(const std::string&),
    CMessagePipeLine::CListener::OnReceiveMessage);
PIN(void (CMessagePipeLine::CListener::*)(), CMessagePipeLine::CListener::OnReceiveEnd);
PIN(bool (CStreamPipeLine::*)(int, const char*, size_t), CStreamPipeLine::TransStream);
PIN(CStreamPipeLine& (CStreamPipeLine::*)(const CStreamPipeLine&), CStreamPipeLine::operator=);
PIN(void (CStreamPipeLine::CListener::*)(int, const char*, size_t),
    CStreamPipeLine::CListener::OnReceiveStream);
PIN(void (CStreamPipeLine::CListener::*)(), CStreamPipeLine::CListener::OnReceiveEnd);

// Compiled clients carry these numbers in their own code, so the two sides must keep their values.
static_assert(CPipeLine::SERVER_SIDE == 0 && CPipeLine::CLIENT_SIDE == 1, "side values");
static_assert(sizeof(CPipeLine::Mode) == 4, "the side is 32-bit");
// Clients allocate these objects themselves, so the size is part of the binary interface: 16 bytes
// where pointers have 8.
static_assert(sizeof(CPipeLine) == 2 * sizeof(void*), "a vtable and m_pImpl only");
// Because the derived kinds hold nothing of their own, copying or assigning through CPipeLine
// loses no state.
static_assert(sizeof(CMessagePipeLine) == sizeof(CPipeLine) &&
                  sizeof(CStreamPipeLine) == sizeof(CPipeLine),
              "the kinds add no members");
// Needed so that deleting a derived pipe line through a CPipeLine pointer runs the right
// destructor.
static_assert(std::has_virtual_destructor_v<CPipeLine>, "virtual destructor");
static_assert(std::is_base_of_v<CPipeLine, CMessagePipeLine> &&
                  std::is_base_of_v<CPipeLine, CStreamPipeLine>,
              "public bases");
static_assert(std::is_constructible_v<CMessagePipeLine, const std::string&, CPipeLine::Mode,
                                      CMessagePipeLine::CListener*>,
              "message constructor");
static_assert(std::is_constructible_v<CStreamPipeLine, const std::string&, CPipeLine::Mode,
                                      CStreamPipeLine::CListener*>,
              "stream constructor");
// The same constructor accepts a null implementation, which the test below relies on.
static_assert(std::is_constructible_v<CPipeLine, CPipeLine::CPipeLineImpl*>, "core constructor");
static_assert(std::is_copy_constructible_v<CPipeLine> &&
                  std::is_copy_constructible_v<CMessagePipeLine> &&
                  std::is_copy_constructible_v<CStreamPipeLine>,
              "copies are part of the interface");
// A pure virtual member in each listener forces callers to supply their own receiving function.
static_assert(std::is_abstract_v<CMessagePipeLine::CListener> &&
                  std::is_abstract_v<CStreamPipeLine::CListener>,
              "listeners are implemented by the caller");

// A channel without an implementation fails every operation instead of crashing.
TEST(CPipeLineTest, WithoutImplementationEverythingFails) {
  // This object has no implementation to forward to, so each member has to check for that and
  // answer with false, an empty name or nothing at all.
  CPipeLine empty(nullptr);
  EXPECT_FALSE(empty.Connect());
  EXPECT_FALSE(empty.IsConnect());
  empty.Read();
  empty.Close();
  EXPECT_EQ("", empty.PipeName());
  // Copying and assigning must cope with the missing implementation too, on both sides of the
  // assignment, and the result stays unconnected.
  CPipeLine copy(empty);
  copy = empty;
  EXPECT_FALSE(copy.IsConnect());
}

}  // namespace

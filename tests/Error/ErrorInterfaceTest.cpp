// The exported names and types of the error records exactly as clients compile against them:
// a signature that drifts breaks every client that names it, so each one is pinned here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <type_traits>

#include "Base/Error.h"
#include "tests/support/PinSignature.h"

namespace {

using Base::Error;
using Code = Error::ErrorCode;

// A short local name for the list below; it is undefined again after the last check.
#define PIN BASE_PIN_SIGNATURE

// The getters are pinned as non-const members. Adding const would change the pointer type, and
// callers already need a modifiable record to use them.
PIN(int (Code::*)(), Code::GetSubSystemErrorCode);
PIN(void (Code::*)(int), Code::SetSubSystemErrorCode);
// The spelling "Casading" is part of the exported name, so correcting it would break clients.
PIN(std::string (Code::*)(), Code::GetCasadingErrorInfo);
PIN(void (Code::*)(const std::string&), Code::SetCasadingErrorInfo);
PIN(Code& (Code::*)(const Code&), Code::operator=);
PIN(Code& (Code::*)(Code&&), Code::operator=);
// GetLastError is overloaded; the pointer type written here selects the overload, as it does for
// SetLastError and the assignments.
PIN(Code (*)(), Error::GetLastError);
PIN(Code (*)(std::thread::id), Error::GetLastError);
PIN(void (*)(const Code&), Error::SetLastError);
PIN(void (*)(std::thread::id, const Code&), Error::SetLastError);
PIN(std::string (*)(int, int), Error::MakeCascadingErrorStr);
PIN(void (*)(), Error::DeleteThread);
PIN(Error& (Error::*)(const Error&), Error::operator=);
PIN(Error& (Error::*)(Error&&), Error::operator=);

static_assert(std::is_constructible_v<Code>);
static_assert(std::is_constructible_v<Code, int, int>);
static_assert(std::is_constructible_v<Code, int, int, int>);
static_assert(std::is_constructible_v<Code, int, int, const std::string&>);
static_assert(std::is_constructible_v<Code, int, int, int, const std::string&>);
static_assert(std::is_copy_constructible_v<Code> && std::is_move_constructible_v<Code>);
// A virtual destructor would add a hidden table pointer to each record and change the layout
// clients were compiled with.
static_assert(!std::has_virtual_destructor_v<Code>);
// Error holds no data per object; the records are reached through its static functions.
static_assert(std::is_empty_v<Error>);

// Clients use these members directly, so their types count as interface too.
static_assert(std::is_same_v<decltype(Code::m_iCode1), int>);
static_assert(std::is_same_v<decltype(Code::m_iCode2), int>);
static_assert(std::is_same_v<decltype(Code::m_iCode3), int>);
static_assert(std::is_same_v<decltype(Code::m_strText1), std::string>);
static_assert(std::is_same_v<decltype(Code::m_mapExtInfo), std::map<std::string, std::string>>);
static_assert(std::is_same_v<decltype(Code::m_strText2), std::string>);
static_assert(std::is_same_v<decltype(Code::m_strText3), std::string>);

#undef PIN

// Swapping two members would still compile, yet clients built earlier would read the wrong
// offsets. Each address must lie above the one before it.
TEST(ErrorCodeTest, MembersLieInTheirExportedOrder) {
  const Code code;
  const void* const kOrder[] = {&code.m_iCode1,   &code.m_iCode2,     &code.m_iCode3,
                                &code.m_strText1, &code.m_mapExtInfo, &code.m_strText2,
                                &code.m_strText3};
  for (size_t i = 1; i < std::size(kOrder); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(static_cast<const char*>(kOrder[i - 1]), static_cast<const char*>(kOrder[i]));
  }
}

}  // namespace

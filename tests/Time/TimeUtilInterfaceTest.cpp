// The exported time conversions exactly as clients compile against them: a signature that
// drifts (a reference where a copy belongs, int for __int64) breaks every client that names it,
// so each one is pinned here, with the record layouts the device protocols fill.
#include <gtest/gtest.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <type_traits>

#include "Base/TimeUtil.h"
#include "tests/support/PinSignature.h"

namespace {

#define PIN BASE_PIN_SIGNATURE
namespace TU = Base::TimeUtil;
using std::string;

// Two integer types of 64 bits can still be distinct in C++: where long is that wide, long and
// long long have different signatures and mangled names. Equal size would therefore not be enough,
// so the check asks for long long itself.
static_assert(std::is_same_v<__int64, long long>);

PIN(__int64 (*)(const string&), TU::StrDatetime2TimeT);
PIN(string (*)(__int64), TU::TimeT2StrDatetime);
PIN(string (*)(__int64), TU::TimeT2StrShortDatetime);
PIN(__int64 (*)(const string&), TU::StrTime2TimeT);
PIN(string (*)(__int64), TU::TimeT2StrTime);
PIN(string (*)(__int64), TU::TimeT2StrDate);
PIN(__int64 (*)(const string&), TU::StrUTCDatetime2TimeT);
PIN(string (*)(__int64), TU::TimeT2StrUTCDatetime);
PIN(__int64 (*)(const string&), TU::StrUTCTimeStamp2TimeT);
PIN(string (*)(__int64), TU::TimeT2StrUTCTimeStamp);
PIN(__int64 (*)(const string&, int), TU::LocalTime2TimeT);
// The text and the offset are plain references because the function writes them, and the bool
// reports failure. The time comes by value here, whereas TimeTtoLocalTime below takes it as a
// const reference; both forms are pinned as they are.
PIN(bool (*)(string&, int&, __int64), TU::TimeT2LocalTime);
PIN(string (*)(int), TU::TimeDifference2Str);
PIN(__int64 (*)(const string&), TU::ISODatetime2TimeT);
PIN(__int64 (*)(const string&), TU::ISODatetime2TimeTEx);
PIN(LINKDEV_TIME (*)(__int64), TU::TimeT2DVRTime);
PIN(__int64 (*)(const LINKDEV_TIME&), TU::DVRTime2TimeT);
PIN(LINKDEV_TIME (*)(__int64), TU::TimeT2UTCDVRTime);
PIN(__int64 (*)(const LINKDEV_TIME&), TU::UTCDVRTime2TimeT);
PIN(__int64 (*)(int), TU::GotoDay);
PIN(MAKO_SYSTEM_TIME (*)(__int64), TU::tTimeT2SystemTime);
PIN(MAKO_SYSTEM_TIME (*)(__int64), TU::Time2System);
PIN(__int64 (*)(unsigned long), TU::RendoTotTime);

PIN(string (*)(), TU::GetTimeZone);
PIN(string (*)(__int64), TU::TimeT2LocalTimeStrISO);
PIN(string (*)(const string&, int), TU::LocalTime2TimeStrISO);
PIN(bool (*)(int&, int&, tm&, int&, string), TU::ISOGetTmTimeZone);
PIN(__int64 (*)(const string&), TU::ISOTimeToTimeT);
PIN(bool (*)(string&, int&, int&, const __int64&), TU::TimeTtoLocalTime);
PIN(string (*)(const string&, const __int64&, int), TU::TimeTtoDeviceISOTime);
PIN(__int64 (*)(__int64, string), TU::UTCToTimezoneTimestamp);

PIN(int (*)(string, string&), TU::GetTimeType);
PIN(void (*)(string, tm&, int&, string&), TU::StringToTime);
PIN(__int64 (*)(string), TU::String2Time);
PIN(string (*)(__int64, int, string), TU::Time2String);
PIN(string (*)(string, int, string), TU::String2String);
PIN(string (*)(string), TU::String2UTC);

// Six and seven 32-bit fields in the order the protocols lay them out.
template <typename Record>
constexpr bool HasDateTimeFields() {
  // Only year has its type checked. The rest follows from the offsets: fields that start 4 bytes
  // apart can be at most 4 bytes wide, so a member widened or swapped moves an offset and stops
  // the build.
  return std::is_same_v<decltype(Record::year), int> && offsetof(Record, year) == 0 &&
         offsetof(Record, month) == 4 && offsetof(Record, day) == 8 &&
         offsetof(Record, hour) == 12 && offsetof(Record, minute) == 16 &&
         offsetof(Record, second) == 20;
}
// The last field starts at 20, so a size of 24 leaves room for second and for nothing after it,
// neither padding nor a new member.
static_assert(HasDateTimeFields<LINKDEV_TIME>() && sizeof(LINKDEV_TIME) == 24);
// The seventh field follows directly at 24 and closes the record at 28, so the first six fields
// share their positions with LINKDEV_TIME.
static_assert(HasDateTimeFields<MAKO_SYSTEM_TIME>() &&
              offsetof(MAKO_SYSTEM_TIME, millisecond) == 24 && sizeof(MAKO_SYSTEM_TIME) == 28);

#undef PIN

TEST(TimeRecordTest, DefaultRecordsAreAllZero) {
  // A const object without an initialiser compiles only if the type initialises its own members,
  // so this declaration already fails to build for a plain struct.
  const MAKO_SYSTEM_TIME system;
  // An OR of the fields is zero only when no field has a bit set, so one comparison covers them
  // together, negative values included.
  EXPECT_EQ(0, system.year | system.month | system.day | system.hour | system.minute |
                   system.second | system.millisecond);
  const LINKDEV_TIME device;
  EXPECT_EQ(0,
            device.year | device.month | device.day | device.hour | device.minute | device.second);
}

}  // namespace

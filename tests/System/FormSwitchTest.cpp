/*
 * Runs tables of input and expected output codes through the three format-code conversions. One
 * helper takes the conversion as a function pointer, so each test supplies only its table,
 * including codes just outside the listed ones.
 */
#include <gtest/gtest.h>

#include "Base/FormSwitch.h"

namespace {

struct SCase {
  int iIn;
  int iOut;
};

// N is deduced from the array, so a row added to a table is run without a count to update.
template <size_t N>
void ExpectTable(int (*pSwitch)(int), const SCase (&cases)[N]) {
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.iIn);
    EXPECT_EQ(c.iOut, pSwitch(c.iIn));
  }
}

}  // namespace

TEST(SystemFormSwitchTest, MapsListedCodesAndGivesZeroOtherwise) {
  // Several inputs may share an output: 0xC200 and 0xC400 both give 2, so the mapping cannot be
  // reversed.
  const SCase kCases[] = {
      {0x8001, 0x8001}, {0xC000, 0}, {0xC100, 0}, {0xC200, 2}, {0xC300, 4}, {0xC400, 2},
      {0xC500, 3},      {0xC600, 5}, {0xC700, 0}, {0x8000, 0}, {0, 0},      {-1, 0},
  };
  ExpectTable(&Base::SystemFormSwitch, kCases);
}

TEST(VideoFormSwitchTest, MapsListedCodesAndGivesZeroOtherwise) {
  // 0x100 is the result for 0xC001 but gives 0 as an input: converting twice loses the code.
  const SCase kCases[] = {
      {0xC000, 0}, {0xC001, 0x100}, {0xC002, 3}, {0xC003, 5}, {0xC004, 4},
      {0xC005, 2}, {0xC006, 6},     {0xC007, 0}, {0x100, 0},  {0xBFFF, 0},
  };
  ExpectTable(&Base::VideoFormSwitch, kCases);
}

TEST(AudioFormSwitchTest, MapsListedCodesAndGivesZeroOtherwise) {
  // The codes are hexadecimal with gaps: after 0xC009 comes 0xC010, and 0xC00A gives 0.
  const SCase kCases[] = {
      {0xC001, 0x7110}, {0xC002, 0x7111}, {0xC003, 0x7221}, {0xC004, 0x7260},
      {0xC005, 0x2001}, {0xC006, 0x2000}, {0xC007, 0x7000}, {0xC008, 0x7231},
      {0xC009, 0x7290}, {0xC010, 0x7221}, {0xC012, 0x3002}, {0xC00A, 0},
      {0xC011, 0},      {0xC000, 0},      {0xC013, 0},      {0x7110, 0},
  };
  ExpectTable(&Base::AudioFormSwitch, kCases);
}

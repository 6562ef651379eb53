/*
 * Translates system, video and audio codes from one numbering to another, each through its own
 * constant table and a shared linear search.
 */
#include "Base/FormSwitch.h"

#include <iterator>

namespace Base {

namespace {

struct SCodePair {
  int iFrom;
  int iTo;
};

constexpr SCodePair kSystemCodes[] = {
    {0x8001, 0x8001}, {0xC000, 0}, {0xC100, 0}, {0xC200, 2},
    {0xC300, 4},      {0xC400, 2}, {0xC500, 3}, {0xC600, 5},
};

constexpr SCodePair kVideoCodes[] = {
    {0xC000, 0}, {0xC001, 0x100}, {0xC002, 3}, {0xC003, 5}, {0xC004, 4}, {0xC005, 2}, {0xC006, 6},
};

// The keys are hexadecimal and have gaps: 0xC00A to 0xC00F and 0xC011 give 0. Both 0xC003 and
// 0xC010 give 0x7221, so the mapping cannot be reversed.
constexpr SCodePair kAudioCodes[] = {
    {0xC001, 0x7110}, {0xC002, 0x7111}, {0xC003, 0x7221}, {0xC004, 0x7260},
    {0xC005, 0x2001}, {0xC006, 0x2000}, {0xC007, 0x7000}, {0xC008, 0x7231},
    {0xC009, 0x7290}, {0xC010, 0x7221}, {0xC012, 0x3002},
};

// An unknown code gives 0, which the system and video tables also hold as a real result.
template <size_t N>
int Translate(const SCodePair (&table)[N], int iCode) {
  for (const SCodePair& pair : table) {
    if (pair.iFrom == iCode) return pair.iTo;
  }
  return 0;
}

}  // namespace

int SystemFormSwitch(int code) { return Translate(kSystemCodes, code); }

int VideoFormSwitch(int code) { return Translate(kVideoCodes, code); }

int AudioFormSwitch(int code) { return Translate(kAudioCodes, code); }

}  // namespace Base

#include "Base/GuidUtil.h"

#include <cstdint>

#include "Base/StringUtil.h"
#include "platform/RandomBytes.h"

namespace Base {
namespace GuidUtil {

namespace {

// The record the text is formatted from: one 32-bit field, two 16-bit fields, eight bytes.
struct SGuid {
  uint32_t iData1;
  uint16_t iData2;
  uint16_t iData3;
  uint8_t aData4[8];
};

}  // namespace

std::string CreateGuid() {
  SGuid guid;
  if (!platform::FillRandomBytes(&guid, sizeof(guid))) return std::string();
  // Version 4 in the top nibble of the third field, variant 10 in the top bits of the fourth.
  guid.iData3 = static_cast<uint16_t>((guid.iData3 & 0x0FFF) | 0x4000);
  guid.aData4[0] = static_cast<uint8_t>((guid.aData4[0] & 0x3F) | 0x80);
  return StringUtil::str_fmt("%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.iData1,
                             guid.iData2, guid.iData3, guid.aData4[0], guid.aData4[1],
                             guid.aData4[2], guid.aData4[3], guid.aData4[4], guid.aData4[5],
                             guid.aData4[6], guid.aData4[7]);
}

}  // namespace GuidUtil
}  // namespace Base

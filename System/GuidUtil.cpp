/*
 * Makes a new GUID as 32 upper-case hexadecimal digits without braces or dashes, or an empty
 * string when the platform supplies none.
 */
#include "Base/GuidUtil.h"

#include <cstdint>

#include "Base/StringUtil.h"
#include "platform/Guid.h"

namespace Base {
namespace GuidUtil {

std::string CreateGuid() {
  platform::SGuidFields guid;
  if (!platform::CreateGuidFields(&guid)) return std::string();
  // Zero padding keeps the length fixed: an iData2 of 0x1A prints as "001A".
  return StringUtil::str_fmt("%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.iData1,
                             guid.iData2, guid.iData3, guid.aData4[0], guid.aData4[1],
                             guid.aData4[2], guid.aData4[3], guid.aData4[4], guid.aData4[5],
                             guid.aData4[6], guid.aData4[7]);
}

}  // namespace GuidUtil
}  // namespace Base

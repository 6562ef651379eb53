// New GUIDs as text.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {
namespace GuidUtil {

// A new random GUID (RFC 4122 version 4) as 32 upper-case hexadecimal digits without braces or
// dashes, in the digit order of the usual registry form ("{XXXXXXXX-XXXX-4XXX-...}"). Empty when
// the system's random source fails. Safe from any thread.
BASE_API std::string CreateGuid();

}  // namespace GuidUtil
}  // namespace Base

// New GUIDs as text (header-only, over the C interface; see Base/HostBridge.h).
#pragma once

#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/System.h"

namespace Base {
inline namespace host_v1 {
namespace GuidUtil {

// 32 upper-case hexadecimal digits; empty when the system's random source fails.
inline std::string CreateGuid() { return host::FetchText(&base_system_CreateGuid); }

}  // namespace GuidUtil
}  // namespace host_v1
}  // namespace Base

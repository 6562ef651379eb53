// Translation of stream system, video and audio format codes from the device numbering to the
// player's numbering.
#pragma once

#include "Base/Portability.h"

namespace Base {

// Each function maps one code through a fixed table; a code the table does not list gives 0.
// Pure functions, safe from any thread.

// Stream system format, e.g. 0xC200 gives 2 and 0x8001 stays 0x8001.
BASE_API int SystemFormSwitch(int code);
// Video format, e.g. 0xC001 gives 0x100.
BASE_API int VideoFormSwitch(int code);
// Audio format, e.g. 0xC001 gives 0x7110.
BASE_API int AudioFormSwitch(int code);

}  // namespace Base

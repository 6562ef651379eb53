// How the C runtime reads TZ; a file of its own, since basetool compiles it in beside the shared
// library.
#include "platform/CrtTime.h"

namespace Base::platform {

// msvcrt.dll's _tzset reads "NNN[+|-]hh[:mm[:ss]][DDD]" and nothing else: no zone names, no
// daylight dates.
bool CrtReadsPosixTimeZones() { return false; }

}  // namespace Base::platform

// How the C runtime reads TZ; a file of its own, since basetool compiles it in beside the shared
// library.
#include "platform/CrtTime.h"

namespace Base::platform {

// The C library reads TZ itself, by the POSIX rules and from the zone database.
bool CrtReadsPosixTimeZones() { return true; }

}  // namespace Base::platform

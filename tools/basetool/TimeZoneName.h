// Whether a TZ value names a zone the C runtime knows, so that a misspelt zone is refused
// instead of silently read as UTC.
#pragma once

#include <string>

namespace basetool {

// True for a zone of the system's zone database (a file under $TZDIR, else
// /usr/share/zoneinfo, or an absolute path, with or without a leading ":") and for a rule in the
// POSIX TZ syntax ("CST-8", "EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30").
bool IsKnownTimeZone(const std::string& zone);

}  // namespace basetool

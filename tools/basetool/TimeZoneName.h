// Which TZ value makes the C runtime convert in a zone the user names, so that a zone the
// runtime would misread is refused instead of silently read as UTC or another zone.
#pragma once

#include <string>

namespace basetool {

enum class EZoneKind {
  kUnknown,
  kFixedRule,     // a POSIX rule without daylight time: "CST-8", "<+0330>-3:30"
  kDaylightRule,  // a POSIX rule with daylight time: "EST5EDT", "EST5EDT,M3.2.0,M11.1.0"
  kDatabaseZone,  // a zone file under $TZDIR (else /usr/share/zoneinfo), or an absolute path to
                  // one, with or without a leading ":"
};

EZoneKind KindOfTimeZone(const std::string& zone);

// The value for TZ under which this system's C runtime reads zone as the zone it names. Where
// the runtime reads POSIX zones (Base::platform::CrtReadsPosixTimeZones), zone itself for any
// kind but kUnknown. Elsewhere only a fixed rule, rewritten in the form that runtime reads (a
// name of three letters, then the offset); zone names and daylight rules give an empty text
// there. Empty for kUnknown everywhere.
std::string TimeZoneForRuntime(const std::string& zone);

}  // namespace basetool

// Internals of the C runtime's time functions; their exported declarations are in
// Base/CrtTime.h.
#pragma once

#include <ctime>

#include "Base/CrtTime.h"
#include "Base/Portability.h"

// Last instant the conversions accept: 3000-12-31T23:59:59Z.
constexpr __int64 kCrtTimeMax = 32535215999LL;

namespace Base::platform {

// The fields of *pTm (tm_year from 1900, tm_mon from 0, any int values) as seconds since the
// epoch when read as UTC, without any range limit; what _mkgmtime64 computes before its check.
__int64 CivilSecondsFromFields(const tm& fields);

// How _tzset reads TZ. True where it reads TZ as POSIX does: a zone of the system's zone
// database ("Asia/Shanghai", ":Asia/Tokyo", a zone file's path) and any POSIX rule, daylight
// transition dates included ("EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30"). False where the runtime
// reads only "NNN[+|-]hh[:mm[:ss]][DDD]": exactly three characters of name, the standard offset
// west of UTC and, with a daylight name DDD, daylight time on dates of the runtime's own; it reads
// anything else as some other zone without a sign of failure ("Asia/Shanghai" as UTC). That is
// the Windows C runtime. Safe from any thread.
bool CrtReadsPosixTimeZones();

}  // namespace Base::platform

#if defined(_WIN32)
// The C runtime's _get_timezone, which mingw-w64's msvcrt import library lacks: 0 and the
// standard offset in seconds west of UTC, 22 for a null argument.
int BaseCrtGetTimezone(long* pSeconds);
#define _get_timezone BaseCrtGetTimezone

// msvcrt.dll, the C runtime mingw-w64 links, converts times far beyond the year 3000, where the
// later runtimes (and every caller of these functions in the library) stop. These take the
// runtime's own conversions within 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z and fail outside
// it, as Base/CrtTime.h describes.
__int64 BaseCrtMktime64(tm* pTm);
__int64 BaseCrtMkgmtime64(tm* pTm);
int BaseCrtLocaltime64s(tm* pTm, const __int64* pTime);
int BaseCrtGmtime64s(tm* pTm, const __int64* pTime);
tm* BaseCrtLocaltime64(const __int64* pTime);
tm* BaseCrtGmtime64(const __int64* pTime);
#define _mktime64 BaseCrtMktime64
#define _mkgmtime64 BaseCrtMkgmtime64
#define _localtime64_s BaseCrtLocaltime64s
#define _gmtime64_s BaseCrtGmtime64s
#define _localtime64 BaseCrtLocaltime64
#define _gmtime64 BaseCrtGmtime64
#endif

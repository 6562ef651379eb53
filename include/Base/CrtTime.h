// The C runtime's 64-bit time functions with their Windows behaviour, for hosts that call them
// beside Base::TimeUtil (on Windows they are the C runtime's own): every conversion covers
// 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z and fails outside it. The local zone is the
// process's TZ as the last _tzset (or the first use) read it; _get_timezone is its standard offset
// in seconds west of UTC. All functions are safe from any thread; _tzset changes the zone for the
// whole process.
#pragma once

#include <ctime>

#include "Base/Portability.h"

#if !defined(_WIN32)
extern "C" {

// Broken-down local time to seconds. tm_isdst 0 takes the fields as standard time (the zone's
// standard offset applies even in summer), > 0 as daylight time, < 0 lets the zone's rules
// decide. Out-of-range fields are normalised and *pTm is rewritten with the local breakdown of
// the result. -1 (and *pTm untouched) when the result lies outside the range.
BASE_API __int64 _mktime64(tm* pTm);
// Broken-down UTC to seconds, normalising *pTm (tm_isdst becomes 0). -1 outside the range.
BASE_API __int64 _mkgmtime64(tm* pTm);
// Local and UTC breakdown of *pTime. 0 on success; 22 (EINVAL) for a null argument or a time
// outside the range, in which case every int field of *pTm is -1.
BASE_API int _localtime64_s(tm* pTm, const __int64* pTime);
BASE_API int _gmtime64_s(tm* pTm, const __int64* pTime);
// As above into the calling thread's own buffer, valid until the thread's next call of the
// same function; null on failure.
BASE_API tm* _localtime64(const __int64* pTime);
BASE_API tm* _gmtime64(const __int64* pTime);
// Now, in seconds since the epoch; also stored in *pTime unless it is null.
BASE_API __int64 _time64(__int64* pTime);
// Reads TZ again.
BASE_API void _tzset();
// Standard offset of the local zone in seconds west of UTC (-28800 at UTC+08:00). 0 on
// success, 22 for a null argument.
BASE_API int _get_timezone(long* pSeconds);

}  // extern "C"
#endif  // On Windows the C runtime itself declares and provides them.

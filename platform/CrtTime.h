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

}  // namespace Base::platform

#if defined(_WIN32)
// The C runtime's _get_timezone, which mingw-w64's msvcrt import library lacks: 0 and the
// standard offset in seconds west of UTC, 22 for a null argument.
BASE_API int BaseCrtGetTimezone(long* pSeconds);
#define _get_timezone BaseCrtGetTimezone
#endif

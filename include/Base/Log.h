// The log sink. One call writes one whole line: time, the system's thread id, level, module,
// message.
//
// The threshold comes from BASE_LOG_LEVEL (1 trace, 2 debug, 3 info, 4 off, or those names in
// any case; default 3) and the destination from BASE_LOG_FILE, both read at the first use: lines
// go to that file when it is set, else to standard error when BASE_LOG_LEVEL is set. A
// BASE_LOG_FILE that cannot be opened is reported once on standard error, in a line of module
// "kolog", and the lines then go to standard error. With neither
// set nothing is written until the host asks: SetLevel and SetLogFile (standard error unless a
// file is given) and an installed sink turn the log on, and override the environment. A value
// that is neither a number nor a name keeps 3 and is reported once, in one line of the log. Lines
// below the threshold, and every line while nothing is asked for, are not formatted at all:
// callers test IsEnabled() before they build a message. Every function is safe from any thread.
#pragma once

#include "Base/Portability.h"

namespace kolog {

enum Level { kTrace = 1, kDebug = 2, kInfo = 3, kOff = 4 };

// True when a line of this level would be written.
BASE_API bool IsEnabled(int iLevel);

// Formats and writes one line when the level is enabled; a line never interleaves with another.
// Line breaks in the message are written as the two characters \r and \n, so every call stays
// one line of the file (a host sink gets the message as formatted).
BASE_API void Write(int iLevel, const char* pszModule, const char* pszFormat, ...)
    BASE_PRINTF_FORMAT(3, 4);

// Sets the lowest level written (values outside 1..4 are clamped).
BASE_API void SetLevel(int iLevel);
BASE_API int GetLevel();

// Writes to the file at pszPath (appending; when missing it is created readable by its owner
// only on Linux, 0600, and with the access its folder passes on on Windows), or to standard
// error when pszPath is null. False, and the destination unchanged, when the file cannot be opened.
BASE_API bool SetLogFile(const char* pszPath);

// A host-installed sink receives each formatted message instead of the default destination.
// It runs on the logging thread, under the sink's lock: it must not log itself.
typedef void (*SinkFunc)(int iLevel, const char* pszModule, const char* pszMessage, void* pUser);
// Installs pSink (null restores the default destination).
BASE_API void SetSink(SinkFunc pSink, void* pUser);

}  // namespace kolog

// Internals of Base::DumpUtil shared by the settings, the naming and retention code and tests.
// Everything marked "crash-safe" runs inside the crash handler: no heap, no locks, no stdio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CrashHandler.h"

namespace Base::details {

// The settings as the crash handler sees them: a plain copy taken without a lock.
struct DumpCrashSettings {
  bool bFullDump = false;
  int iCountFull = 1;       // dumps that remain in the full mode, the new one included
  int iCountSmall = 3;      // the same for the small mode
  bool bPathUsable = true;  // false when the folder setting was too long to hold
  char szPath[3072] = {};   // the folder setting, empty when unset
};

// Copies the current settings (defaults before any setter ran). Crash-safe: a setter that
// runs at the same time, even one interrupted by the crash, never leaves a torn path behind;
// when no consistent copy can be had, bPathUsable is false.
void ReadDumpCrashSettings(DumpCrashSettings* pOut);

// Builds the dump path for a crash at tNow (seconds since the epoch) of the executable at
// pszExePath, creating folders and deleting old dumps as the mode asks. Returns false (and an
// empty pszOut) when no dump is to be written, also when the dump folder is one that another
// user owns or may take files out of (they could take or keep the dump; see SafeIsPrivateDir).
// Crash-safe.
bool BuildDumpPath(const DumpCrashSettings& settings, const char* pszExePath, int64_t tNow,
                   char* pszOut, size_t iOutSize);

// Creates the dump file at pszPath (iSize bytes of room) as a new file, never opening one that
// exists: when the name is taken, "_1" to "_99" is put before ".dmp" and the first free name is
// used, left in pszPath. The open file (for SafeCloseFile), or kNoSafeFile. Crash-safe.
platform::SafeFile CreateDumpFile(char* pszPath, size_t iSize);

// Deletes the oldest dumps in pszFolder so that at most max(iKeep, 0) remain, creating the
// folder when it cannot be opened. A dump is an entry whose name contains ".dmp"; entries are
// ordered by modification time (TILO_DirEntry::mtime_ns, nanoseconds), and of several entries
// with the same time only the first one listed takes part. Crash-safe.
void RemoveOldDumps(int iKeep, const char* pszFolder);

// Captures the local zone's offsets from now on (the zone is refreshed first), so that the
// crash handler can name dumps in local time without the C library. Runs at RunCrashHandler
// and whenever the platform reports a change of TZ. Not crash-safe; safe from any thread.
void PrepareDumpClock();

// Writes t as local "YYYYMMDDHHMMSS" into szOut (NUL-terminated), "00000000000000" when t < 0:
// in the zone as it stands where the platform can read it safely (SafeLocalOffsetAt), else
// from the offsets PrepareDumpClock captured (UTC before it ran). Crash-safe.
void FormatDumpTime(int64_t t, char (&szOut)[15]);

}  // namespace Base::details

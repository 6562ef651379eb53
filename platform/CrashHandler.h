// Crash handling seam: the handler that writes a minidump when a fault or an exception nobody
// handled would end the process, and the crash-safe primitives the dump naming and retention
// code calls while a crash is being handled.
//
// Everything marked "crash-safe" allocates nothing on the heap of its own, takes no lock and
// uses no stdio, so it may run while the crash is handled and other threads stopped anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Base::platform {

// A file opened by SafeCreateNewFile: the system's handle or descriptor, kNoSafeFile for none.
using SafeFile = intptr_t;
constexpr SafeFile kNoSafeFile = -1;

// What the naming code hands back to the crash handler.
struct CrashDumpTarget {
  char szPath[4096];  // NUL-terminated dump file path
  bool bFullMemory;   // add the process's memory (the full dump)
  SafeFile file;      // the dump file, made by SafeCreateNewFile; the handler closes it
};

// Runs on the crashing thread while the crash is handled; must be crash-safe. Fills *pTarget
// and returns true to have a dump written, false (with no file left open) to write none.
using CrashTargetFn = bool (*)(CrashDumpTarget* pTarget);

// Installs the crash handler for every thread of the process, and the guard that keeps other
// code from replacing it later. When a fault or an unhandled exception would end the process,
// the handler asks pfnTarget for the dump file once per process, writes a minidump of the
// crash into it (the crashing thread's context, the threads, the modules; in the full mode the
// memory as well; never the environment), closes it and lets the process end as the backend
// describes, with nothing printed. A second call only replaces the target function. False when
// the handler could not be installed.
bool InstallCrashHandler(CrashTargetFn pfnTarget);

// Has pfnChanged called each time the process's TZ variable is set or removed through the C
// library's setenv, putenv or unsetenv, on the calling thread once the change has taken effect
// and outside any crash, so that what the crash handler knows of the local zone can be
// renewed. Where the backend cannot see such changes (Windows: the C runtime's _putenv) it
// never calls it. Null stops the calls.
void SetZoneChangeHook(void (*pfnChanged)());

// ---- Crash-safe helpers for naming and retention ------------------------------------------

// The running executable's path, NUL-terminated, truncated to iSize. False when unknown.
bool SafeExePath(char* pBuffer, size_t iSize);
// The value of an environment variable, or null: in place on Linux; on Windows copied from the
// environment block into one buffer of its own, valid until the next call.
const char* SafeGetEnv(const char* pszName);
// The per-user folder of the product's own data, where full dumps go when no folder is set:
// "%c:\%s\AppData\Local\Corvane" from the first letter of the Windows directory and the
// variable "homepath" on Windows; "$XDG_DATA_HOME/Corvane", else "$HOME/.local/share/Corvane",
// elsewhere. False (pBuffer untouched or empty) when the system or the environment names no
// such folder or it does not fit.
bool SafeUserDataFolder(char* pBuffer, size_t iSize);
// Seconds since 1970-01-01T00:00:00Z.
int64_t SafeTimeNow();
// The offset east of UTC, in seconds, of local time at t in the zone the C runtime would read
// if it refreshed its zone now, where the system can tell it without the runtime's locks:
// Windows, from TZ in the C runtime's own form ("IST-5:30", a daylight name after it meaning
// the United States' rules) when it is set, else from the system's zone. False where it cannot
// (Linux: the zone's rules live in files that only the C library reads); the caller then uses
// offsets captured ahead of the crash.
bool SafeLocalOffsetAt(int64_t t, int32_t* pOffsetEast);
// True when the path names a directory that can be opened.
bool SafeIsDir(const char* pszPath);
// Creates one directory (readable by all, writable by its owner). True on success.
bool SafeMakeDir(const char* pszPath);
// True when the path names a directory that no other user owns or may take files out of
// (remove or rename entries) or change the rights of; others may be allowed to add files.
// The backend says how it tells (owner and permission bits, or owner and access list).
bool SafeIsPrivateDir(const char* pszPath);
// Creates pszPath as a new file that only its owner may read and write, never through a
// symbolic link and never opening a file that exists. The open file, or kNoSafeFile; *pbExists
// tells whether the name was taken.
SafeFile SafeCreateNewFile(const char* pszPath, bool* pbExists);
// Closes a file from SafeCreateNewFile; kNoSafeFile is ignored.
void SafeCloseFile(SafeFile file);
// Removes a file. True on success.
bool SafeUnlink(const char* pszPath);

// Memory straight from the system (no heap), zero-filled; null on failure.
void* SafeMapMemory(size_t iSize);
void SafeUnmapMemory(void* p, size_t iSize);

// Reads a directory's entries with the system's own calls into its own fixed buffer.
class CSafeDirReader {
 public:
  explicit CSafeDirReader(const char* pszPath);
  ~CSafeDirReader();
  CSafeDirReader(const CSafeDirReader&) = delete;
  CSafeDirReader& operator=(const CSafeDirReader&) = delete;

  bool IsOpen() const { return m_bOpen; }
  // Moves to the next entry ("." and ".." included); false at the end or on an error. The
  // name stays valid until the next call; iMtimeNs is the entry's modification time in
  // nanoseconds since the epoch (0 when it cannot be read).
  bool Next(const char** ppszName, int64_t* pMtimeNs);

 private:
  bool m_bOpen = false;
  intptr_t m_iHandle = -1;  // the system's handle or descriptor of the listing
  size_t m_iPos = 0;
  size_t m_iLen = 0;
  alignas(8) char m_buffer[4096];
};

}  // namespace Base::platform

// Crash handling seam: the signal handlers that write a minidump, and the async-signal-safe
// primitives the dump naming and retention code calls while a crash is being handled.
//
// Everything marked "signal-safe" allocates nothing on the heap, takes no lock and uses no
// stdio, so it may run inside a signal handler while other threads are stopped anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Base::platform {

// What the naming code hands back to the crash handler.
struct CrashDumpTarget {
  char szPath[4096];  // NUL-terminated dump file path
  bool bFullMemory;   // add every readable private writable mapping
  int iFile;          // the dump file, made by SafeCreateNewFile; the handler closes it
};

// Runs on the crashing thread inside the signal handler; must be signal-safe. Fills *pTarget
// and returns true to have a dump written, false (with no file left open) to write none.
using CrashTargetFn = bool (*)(CrashDumpTarget* pTarget);

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack,
// the thread-capture signal (one the host does not use; none when all are taken), an alternate
// stack for the calling thread and for every thread created later, and the guard against later
// changes of those signals by other code. A second call only replaces the target function.
// The handler writes the dump to the file pfnTarget gives, then hands the signal to the
// handler those signals had before the first call: it puts those handlers back, lifts the
// guard and delivers the signal to them again. When the signal had its default action (or was
// ignored) the process ends by it with its default action. False when the handlers could not
// be installed.
bool InstallCrashHandler(CrashTargetFn pfnTarget);

// ---- Signal-safe helpers for naming and retention -----------------------------------------

// The running executable's path, NUL-terminated, truncated to iSize. False when unknown.
bool SafeExePath(char* pBuffer, size_t iSize);
// The value of an environment variable, or null. Reads the environment in place.
const char* SafeGetEnv(const char* pszName);
// Seconds since 1970-01-01T00:00:00Z.
int64_t SafeTimeNow();
// True when the path names a directory that can be opened.
bool SafeIsDir(const char* pszPath);
// Creates one directory (mode 0755). True on success.
bool SafeMakeDir(const char* pszPath);
// True when the path names a directory that no other user may put files into or take them
// from: one writable only by its owner (and by its group when that is the caller's own
// group), or one where only a file's owner may remove or rename it (the sticky bit).
bool SafeIsPrivateDir(const char* pszPath);
// Creates pszPath as a new file, readable and writable by its owner only, never through a
// symbolic link and never opening a file that exists. The open file, or -1; *pbExists tells
// whether the name was taken.
int SafeCreateNewFile(const char* pszPath, bool* pbExists);
// Closes a file from SafeCreateNewFile.
void SafeCloseFile(int iFile);
// Removes a file. True on success.
bool SafeUnlink(const char* pszPath);

// Anonymous memory straight from the kernel (no heap), zero-filled; null on failure.
void* SafeMapMemory(size_t iSize);
void SafeUnmapMemory(void* p, size_t iSize);

// Reads a directory's entries with raw system calls into its own fixed buffer.
class CSafeDirReader {
 public:
  explicit CSafeDirReader(const char* pszPath);
  ~CSafeDirReader();
  CSafeDirReader(const CSafeDirReader&) = delete;
  CSafeDirReader& operator=(const CSafeDirReader&) = delete;

  bool IsOpen() const { return m_iFd >= 0; }
  // Moves to the next entry ("." and ".." included); false at the end or on an error. The
  // name stays valid until the next call; iMtimeNs is the entry's modification time in
  // nanoseconds since the epoch (0 when it cannot be read).
  bool Next(const char** ppszName, int64_t* pMtimeNs);

 private:
  int m_iFd;
  size_t m_iPos = 0;
  size_t m_iLen = 0;
  alignas(8) char m_buffer[4096];
};

}  // namespace Base::platform

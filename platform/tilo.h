// The portable runtime: events, threads, time, files, directories and bounded formatting.
// Everything here is safe from any thread unless a function says otherwise.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Base/Portability.h"
#include "Base/Runtime.h"

// ---- Events -------------------------------------------------------------------------------
// An auto-resetting wake-up event. The handle is owned by the creator; TILO_CloseEvent frees it.
typedef void* TILO_Event;

// iManualReset 0: a successful wait consumes the signal; nonzero: it stays until reset.
TILO_Event TILO_CreateEvent(int iManualReset);
void TILO_SetEvent(TILO_Event hEvent);
void TILO_ResetEvent(TILO_Event hEvent);
// Waits until the event is signalled or iMilliseconds pass. 0 when signalled, 258 on time-out.
int TILO_WaitForSingleObject(TILO_Event hEvent, unsigned int iMilliseconds);
// Frees the event; no thread may wait on it any more. Null is ignored.
void TILO_CloseEvent(TILO_Event hEvent);

// ---- Threads ------------------------------------------------------------------------------
typedef void* TILO_Thread;
typedef void* (*TILO_ThreadFunc)(void* pArg);

// Starts a thread calling pStart(pArg); the four trailing zeros ask for defaults.
// Returns the handle, or null when no thread could be created.
TILO_Thread TILO_Thread_Create(TILO_ThreadFunc pStart, void* pArg, int, int, int, int);
// Waits for the thread to end and frees its handle. 0 on success, -1 for a null handle or a
// wait from the thread itself (which would never return; the handle is then detached).
int TILO_Thread_Wait(TILO_Thread hThread);
// The kernel's id of the calling thread.
int TILO_GetCurrentThreadId();
// The kernel's id of the calling process.
unsigned long TILO_GetCurrentProcessId();

// ---- Time ---------------------------------------------------------------------------------
void TILO_Sleep(unsigned int iMilliseconds);
// Monotonic milliseconds; only differences mean anything.
int64_t TILO_GetTimeTick64();
// Test clock: moves TILO_GetTimeTick64 forward by iMilliseconds for the whole process.
void TILO_AdvanceTimeTickForTest(int64_t iMilliseconds);
// Wall-clock time in microseconds since 1970-01-01T00:00:00Z.
int64_t TILO_TimeNow();

// Exploded time; the first seven fields are the ones callers read.
struct TILO_ExpTime {
  int32_t tm_usec;  // microseconds 0..999999
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;   // 0..11
  int32_t tm_year;  // years since 1900
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
  int32_t tm_gmtoff;  // seconds east of UTC
};
// Explodes iTime (TILO_TimeNow units) into local time. 0 on success, -1 on failure.
int TILO_ExpTimeFromTimeLocal(int64_t iTime, TILO_ExpTime* pResult);

// ---- Files --------------------------------------------------------------------------------
// Flag bits of TILO_OpenFile. The callers' words: 22 = WRITE|CREATE|TRUNCATE (settings file),
// 39 = READ|WRITE|CREATE|BINARY (capture files), 15 = READ|WRITE|CREATE|APPEND (dumps).
enum {
  TILO_FOPEN_READ = 0x01,
  TILO_FOPEN_WRITE = 0x02,
  TILO_FOPEN_CREATE = 0x04,
  TILO_FOPEN_APPEND = 0x08,
  TILO_FOPEN_TRUNCATE = 0x10,
  TILO_FOPEN_BINARY = 0x20,  // no text translation; a no-op on POSIX
};
// Mode bits: 0x2000 and 0x4000 give a created file the permissions 0666 less the process's
// umask (0644 under the usual umask 022); 0x4000 also lets other handles share the file, which
// POSIX always does. Any other mode creates files 0600 (less the umask).
enum { TILO_FPERM_SHARED_READ = 0x2000, TILO_FPERM_SHARED_WRITE = 0x4000 };

// Opens a file. Returns its handle, or INVALID_HANDLE_VALUE on failure. A valid handle is never
// null either, so a caller that tests for null or for all bits set recognises a failure.
void* TILO_OpenFile(const char* pszPath, int iFlags, int iMode);
// Writes all iLength bytes (retrying short writes). 0 on success; *pWritten gets the count
// written, also on a failure part way.
int TILO_WriteFile(void* hFile, const void* pData, int64_t iLength, int64_t* pWritten);
// 0 on success, -1 on failure (an invalid handle included).
int TILO_CloseFile(void* hFile);
// Removes a file (or a symbolic link itself). 0 on success.
int TILO_DeleteFile(const char* pszPath);
// iMode 0: existence. 0 when the path exists, -1 when it does not.
int TILO_AccessFile(const char* pszPath, int iMode);

// ---- Directories --------------------------------------------------------------------------
// Directory entry: the name first, then the entry's facts.
struct TILO_DirEntry {
  char name[256];
  int64_t mtime_ns;  // modification time, nanoseconds since the epoch (0 when unknown)
  int64_t size;      // bytes (0 when unknown)
  int type;          // TILO_DIRENT_*
};
enum { TILO_DIRENT_UNKNOWN = 0, TILO_DIRENT_FILE = 1, TILO_DIRENT_DIR = 2, TILO_DIRENT_LINK = 3 };

// Opens a directory for iteration; null when it cannot be opened (a symbolic link to a
// directory is not followed: it opens as no directory).
void* TILO_OpenDir(const char* pszPath);
// 0 after filling *pEntry with the next entry ("." and ".." included), nonzero at the end.
int TILO_FindFileInDir(void* hDir, TILO_DirEntry* pEntry);
void TILO_CloseDir(void* hDir);
// Creates one directory (mode 0777 less the umask). 0 on success.
int TILO_MakeDir(const char* pszPath);
// Removes an empty directory. 0 on success.
int TILO_RemoveDir(const char* pszPath);
// The running executable's full path, NUL-terminated and truncated to iSize. 0 on success.
int TILO_GetCurExePath(char* pBuffer, int iSize);

void TILO_ZeroMemory(void* pDest, size_t iSize);

// ---- Bounded string and memory functions --------------------------------------------------
// printf into pBuffer, truncated to iSize - 1 characters and always NUL-terminated (nothing is
// written when iSize is 0). Returns the number of characters stored.
int TILO_Sprintf_s(char* pBuffer, size_t iSize, const char* pszFormat, ...)
    BASE_PRINTF_FORMAT(3, 4);
// As TILO_Sprintf_s from an argument list, storing at most iCount characters; an iCount of
// SIZE_MAX or any other count of iSize or more stores as many as fit.
int TILO_Vsnprintf_s(char* pBuffer, size_t iSize, size_t iCount, const char* pszFormat,
                     va_list args);
// sscanf: the number of fields stored, or EOF (-1) when the input ends before the first one.
int TILO_Sscanf_s(const char* pszText, const char* pszFormat, ...) BASE_SCANF_FORMAT(2, 3);
// Copies iCount bytes; 0 on success, nonzero (and nothing copied) when they do not fit.
int TILO_Memcpy_s(void* pDest, size_t iDestSize, const void* pSrc, size_t iCount);
// Fills iCount bytes; 0 on success, nonzero (nothing written) for null or iCount > iDestSize.
int TILO_Memset_s(void* pDest, size_t iDestSize, int iValue, size_t iCount);

// Guarded calls store their result here and report a nonzero one to the handler, then go on.
// Per thread, so concurrent guarded calls never race.
extern "C" thread_local int __tilo_safec_errno_t;
extern "C" void __tilo_safec_error_handle(const char* pszFile, int iLine, const char* pszFunction,
                                          const char* pszOperation, int iCode);
#define TILO_MEMSET_S(dest, destsz, value, count)                              \
  do {                                                                         \
    __tilo_safec_errno_t = TILO_Memset_s((dest), (destsz), (value), (count));  \
    if (__tilo_safec_errno_t != 0)                                             \
      __tilo_safec_error_handle(__FILE__, __LINE__, __func__, "TILO_MEMSET_S", \
                                __tilo_safec_errno_t);                         \
  } while (0)

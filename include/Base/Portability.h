// Windows spellings used by the exported interface, defined once for every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Compiler.h"

#if defined(_WIN32)
// On Windows the system's own headers give these spellings (__int64, HANDLE,
// INVALID_HANDLE_VALUE, MAX_PATH, PROCESSENTRY32W), so a host may include them in any order.
// <windows.h> is taken as the host configures it: no macro is set here, so what the host's own
// includes give (WIN32_LEAN_AND_MEAN or not, min and max or NOMINMAX) stays the host's choice.
#include <windows.h>
#include <tlhelp32.h>
#else
// A macro, not a typedef, so that "unsigned __int64" is valid as on Windows.
#ifndef __int64
#define __int64 long long
#endif
typedef void* HANDLE;

// "No handle": all bits set. Handles that hold a file descriptor carry it cast to a pointer.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#endif

// Device date-time record: full year, month 1..12, day 1..31, hour, minute, second.
struct LINKDEV_TIME {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// System-time record: the fields of LINKDEV_TIME and a millisecond 0..999; all zero by default.
struct MAKO_SYSTEM_TIME {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

namespace Base {
// Unsigned 64-bit large integer: the whole count, or its low and high halves (low first).
union U_LARGE_PART {
  struct {
    uint32_t LowPart;
    uint32_t HighPart;
  } u;
  struct {
    uint32_t LowPart;
    uint32_t HighPart;
  };
  uint64_t QuadPart;
};
}  // namespace Base

#if !defined(_WIN32)
// Process entry with the field names of the tool-help record. szExeFile holds the executable's
// file name without its path, NUL-terminated.
struct PROCESSENTRY32W {
  uint32_t dwSize;
  uint32_t cntUsage;
  uint32_t th32ProcessID;
  uintptr_t th32DefaultHeapID;
  uint32_t th32ModuleID;
  uint32_t cntThreads;
  uint32_t th32ParentProcessID;
  int32_t pcPriClassBase;
  uint32_t dwFlags;
  wchar_t szExeFile[MAX_PATH];
};
#endif

/* Processes through the C interface, with the rules of Base/ProcessUtil.h. A process handle is
 * the system's own on Windows (a pidfd cast to a pointer on Linux); close the handles this
 * interface gives with base_process_CloseProcessHandle. Safe from any thread. */
#ifndef BASE_C_PROCESS_H
#define BASE_C_PROCESS_H

#include <stddef.h>

#include "Base/c/Common.h"

BASE_C_BEGIN

/* The tool-help process entry's fields (PROCESSENTRY32W on Windows, the same layout). */
typedef struct base_process_entry {
  uint32_t dwSize;
  uint32_t cntUsage;
  uint32_t th32ProcessID;
  uintptr_t th32DefaultHeapID;
  uint32_t th32ModuleID;
  uint32_t cntThreads;
  uint32_t th32ParentProcessID;
  int32_t pcPriClassBase;
  uint32_t dwFlags;
  wchar_t szExeFile[260];
} base_process_entry;

/* Nonzero keeps the entry. Called on the walking thread, during the call that walks. */
typedef int32_t(BASE_CALL* base_process_filter_fn)(void* context, const base_process_entry* entry);
typedef struct base_process_filter {
  const char* name; /* the host's name for the filter; may be NULL */
  base_process_filter_fn includes;
  void* context;
} base_process_filter;

/* ---- Walks ---- */
typedef struct base_process_iterator base_process_iterator;
/* A walk over a snapshot taken now: of every process, or (exeName not NULL) of those whose
 * executable name equals exeName as CNamedProcessIterator compares; filter (copied, may be NULL)
 * decides further. */
BASE_API base_result BASE_CALL base_process_CreateIterator(const char* exeName,
                                                           const base_process_filter* filter,
                                                           base_process_iterator** iterator);
BASE_API void BASE_CALL base_process_DestroyIterator(base_process_iterator* iterator);
/* Copies the next kept entry into *entry; BASE_E_FAILED at the end (entry unchanged). */
BASE_API base_result BASE_CALL base_process_NextProcessEntry(base_process_iterator* iterator,
                                                             base_process_entry* entry);

/* ---- Control: BASE_E_FAILED where the C++ function answers false or 0 ---- */
/* handle may be NULL; else *handle receives the new process handle. */
BASE_API base_result BASE_CALL base_process_LaunchApp(const char* commandLine, int32_t wait,
                                                      int32_t hidden, void** handle);
BASE_API base_result BASE_CALL base_process_KillProcess(void* handle, int32_t exitCode,
                                                        int32_t wait);
BASE_API base_result BASE_CALL base_process_KillProcessById(uint32_t pid, int32_t exitCode,
                                                            int32_t wait);
BASE_API base_result BASE_CALL base_process_KillProcesses(const char* exeName, int32_t exitCode,
                                                          const base_process_filter* filter);
/* *answer = 1 or 0. */
BASE_API base_result BASE_CALL base_process_IsAliveProcessId(uint32_t pid, int32_t* answer);
BASE_API base_result BASE_CALL base_process_IsExistingProcess(const char* exeName, int32_t* answer);
BASE_API base_result BASE_CALL base_process_GetProcessHandleById(uint32_t pid, void** handle);
BASE_API void BASE_CALL base_process_CloseProcessHandle(void* handle);
BASE_API base_result BASE_CALL base_process_GetProcId(void* handle, uint32_t* pid);
/* BASE_OK when the process ended within timeout milliseconds (0xFFFFFFFF: no limit). */
BASE_API base_result BASE_CALL base_process_WaitForSingleProcessExist(void* handle,
                                                                      uint64_t timeout);
/* The calling process's pseudo-handle (nothing to close). */
BASE_API void* BASE_CALL base_process_Current(void);

BASE_C_END

#endif

// Processes: start a program, find processes by executable name, kill them, wait for them.
//
// A process handle is a pidfd cast to a pointer; CProcess::Current() wraps the calling process's
// own pseudo-handle. Nothing here keeps state of its own or logs; every function may be called
// from any thread. Failures are reported by the result only (false, 0 or a null handle).
#pragma once

#include <memory>
#include <string>

#include "Base/Portability.h"
#include "Base/RefCounted.h"

namespace Base {

namespace details {
class CProcessSnapshot;
}

// A process handle without ownership: nothing closes it, and copies share it.
class BASE_API CProcess {
 public:
  CProcess() : m_handle(nullptr) {}
  CProcess(void* handle) : m_handle(handle) {}
  CProcess(const CProcess& other) = default;
  // Both assignments copy the handle; a moved-from object keeps its handle.
  CProcess& operator=(const CProcess& other);
  CProcess& operator=(CProcess&& other);

  // The calling process (its pseudo-handle; closing it does nothing).
  static CProcess Current();
  // 0 for an empty object, else ProcessUtil::GetProcId of the handle.
  unsigned long Pid() const;

  HANDLE m_handle;
};

namespace ProcessUtil {

// Decides which processes a walk keeps. The library neither creates nor destroys filters; a
// filter passed by pointer must stay valid during the call.
class BASE_API CProcessFilter {
 public:
  // True keeps the entry.
  virtual bool Includes(const PROCESSENTRY32W& entry) const = 0;

 protected:
  ~CProcessFilter() = default;
};

// Walks a snapshot of every process, taken at construction (no upper count), in increasing id
// order. A snapshot that cannot be taken yields no entries. One thread at a time.
class BASE_API CProcessIterator : private CNoncopyable {
 public:
  // pFilter may be null (every entry is kept); it must outlive the iterator.
  explicit CProcessIterator(const CProcessFilter* pFilter);
  virtual ~CProcessIterator();

  // The next kept entry (valid until the next call), or null at the end. The entry carries the
  // process id, parent id, thread count and the executable's file name in szExeFile (from the
  // code page of the environment, at most MAX_PATH - 1 characters); dwSize is 568.
  const PROCESSENTRY32W* NextProcessEntry();

 protected:
  // The entry just read is kept when this returns true: without a filter always, else when the
  // filter includes it.
  virtual bool IncludeEntry();
  const PROCESSENTRY32W& Entry() const { return m_entry; }

 private:
  std::unique_ptr<Base::details::CProcessSnapshot> m_hSnapshot;
  bool m_bStarted;
  PROCESSENTRY32W m_entry;
  const CProcessFilter* m_pFilter;
};

// Walks the processes whose executable name equals exeName, case ignored (ASCII letters), and
// that the filter keeps.
class BASE_API CNamedProcessIterator : public CProcessIterator {
 public:
  CNamedProcessIterator(const std::string& exeName, const CProcessFilter* pFilter);
  ~CNamedProcessIterator() override;

 protected:
  bool IncludeEntry() override;

 private:
  std::string m_strExeName;
};

// Starts commandLine without a shell, read by the system's rules for a command line: on Windows
// the text goes to CreateProcessA as it stands (the program found as it finds one); on POSIX
// systems it is split into words as a POSIX shell splits them (quotes and backslashes; nothing
// is expanded) and the first word is looked up on PATH when it holds no "/". The child gets the
// caller's environment and current directory and inherits no handle or descriptor beyond its
// standard input, output and error. hidden starts the program's window hidden (where programs
// have windows). With wait, blocks until the program ends. On success, when handleOut is not
// null, *handleOut receives the process handle, which the caller closes with
// CloseProcessHandle; otherwise the handle is closed. The handle is made together with the
// process, so a started program is always reported as started. Its exit code stays readable
// through the handle until it is closed, except, on POSIX systems, in a host that reaps
// children itself (a SIGCHLD handler that waits for any child, or SIGCHLD ignored): there the
// host takes the code, and waiting through the handle still works but the code cannot be
// read. False, with *handleOut untouched, when the line names no program, a quote is not
// closed (POSIX), or the program cannot be started.
BASE_API bool LaunchApp(const std::string& commandLine, bool wait, bool hidden, void** handleOut);

// Ends the process with exitCode (on POSIX systems, which cannot give another process an exit
// code, by SIGKILL) and, with wait, waits up to 60000 ms for it to end; the outcome of that wait is
// not reported. False when the handle is no process handle or the process has already ended.
BASE_API bool KillProcess(void* handle, int exitCode, bool wait);

// KillProcess on the process with id pid. False when no such process exists.
BASE_API bool KillProcessById(unsigned long pid, int exitCode, bool wait);

// Kills every process whose executable name equals exeName, case ignored, and that filter (may
// be null) keeps, waiting up to 60000 ms for each. True when every kill succeeded, also when
// none matched. The caller is not spared: a name that matches its own executable kills it too.
BASE_API bool KillProcesses(const std::string& exeName, int exitCode, const CProcessFilter* filter);

// True when pid names a process that has not ended; also true when the system cannot be asked.
// The id of a thread that does not lead its process names no process.
BASE_API bool IsAliveProcessId(unsigned long pid);

// True when a process other than the caller runs an executable named exactly exeName (case
// counts).
BASE_API bool IsExistingProcess(const std::string& exeName);

// A new handle for process pid, to be closed with CloseProcessHandle; null on failure.
BASE_API void* GetProcessHandleById(unsigned long pid);

// Closes a handle from LaunchApp or GetProcessHandleById; null, INVALID_HANDLE_VALUE and the
// current-process pseudo-handle are ignored.
BASE_API void CloseProcessHandle(void* handle);

// The id of the process behind handle (the pseudo-handle gives the caller's); 0 on failure.
BASE_API unsigned long GetProcId(void* handle);

// Waits up to the low 32 bits of timeout in milliseconds (0xFFFFFFFF: no limit) for the
// process to end. True exactly when it has ended within that time; false on time-out or for a
// handle that is no process handle.
BASE_API bool WaitForSingleProcessExist(void* handle, unsigned __int64 timeout);

}  // namespace ProcessUtil
}  // namespace Base

// Processes: start a program, find processes by executable name, kill them, wait for them.
//
// A process handle is the system's own on Windows, and a pidfd cast to a pointer on Linux;
// CProcess::Current() wraps the calling process's own pseudo-handle. Nothing here keeps state
// of its own or logs; every function may be called from any thread. Failures are reported by
// the result only (false, 0 or a null handle). On Windows each failure leaves the error of the
// Win32 call that failed (named below) as the thread's last error, as that call leaves it when
// made directly (Linux has no such value).
#pragma once

#include <memory>
#include <string>

#include "Base/Portability.h"
#include "Base/RefCounted.h"

namespace Base {

namespace platform {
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

// Decides which processes a walk keeps; it is handed each entry as CProcessIterator reads it
// (on Windows the system's own, UTF-16 name unchanged). The library neither creates nor
// destroys filters; a filter passed by pointer must stay valid during the call.
class BASE_API CProcessFilter {
 public:
  // True keeps the entry.
  virtual bool Includes(const PROCESSENTRY32W& entry) const = 0;

 protected:
  ~CProcessFilter() = default;
};

// Walks a snapshot of every process, taken at construction: on Windows a tool-help snapshot
// (CreateToolhelp32Snapshot) in the system's order, on Linux /proc in increasing id order with
// no upper count. A snapshot that cannot be taken yields no entries. One thread at a time.
class BASE_API CProcessIterator : private CNoncopyable {
 public:
  // pFilter may be null (every entry is kept); it must outlive the iterator.
  explicit CProcessIterator(const CProcessFilter* pFilter);
  virtual ~CProcessIterator();

  // The next kept entry (valid until the next call), or null at the end; dwSize is 568. On
  // Windows the entry is exactly what Process32FirstW / Process32NextW give, the UTF-16
  // executable name unchanged. On Linux it carries the process id, parent id, thread count and
  // the executable's file name in szExeFile (converted from the ANSI code page, at most
  // MAX_PATH - 1 characters).
  const PROCESSENTRY32W* NextProcessEntry();

 protected:
  // The entry just read is kept when this returns true: without a filter always, else when the
  // filter includes it.
  virtual bool IncludeEntry();
  const PROCESSENTRY32W& Entry() const { return m_entry; }

 private:
  std::unique_ptr<Base::platform::CProcessSnapshot> m_hSnapshot;
  bool m_bStarted;
  PROCESSENTRY32W m_entry;
  const CProcessFilter* m_pFilter;
};

// Walks the processes whose executable name, converted to the ANSI code page, equals exeName,
// case ignored (ASCII letters), and that the filter keeps; the entries themselves are not
// converted. A name that cannot be converted compares as the empty text.
class BASE_API CNamedProcessIterator : public CProcessIterator {
 public:
  CNamedProcessIterator(const std::string& exeName, const CProcessFilter* pFilter);
  ~CNamedProcessIterator() override;

 protected:
  bool IncludeEntry() override;

 private:
  std::string m_strExeName;
};

// Starts commandLine without a shell, read by the system's rules for a command line. On
// Windows the text goes to CreateProcessA as it stands (the program found as it finds one, no
// handle inherited, the window shown with SW_SHOW or hidden with SW_HIDE) and the wait is
// WaitForSingleObject without time limit. On Linux it is split into words as a POSIX shell
// splits them (quotes and backslashes; nothing is expanded), the first word is looked up on
// PATH when it holds no "/", and the child inherits no descriptor beyond its standard input,
// output and error. The child gets the caller's environment and current directory. With wait,
// blocks until the program ends. On success, when handleOut is not null, *handleOut receives
// the process handle, which the caller closes with CloseProcessHandle; otherwise the handle is
// closed. The handle is made together with the process, so a started program is always
// reported as started. Its exit code stays readable through the handle until it is closed,
// except, on Linux, in a host that reaps children itself (a SIGCHLD handler that waits for any
// child, or SIGCHLD ignored): there the host takes the code, and waiting through the handle
// still works but the code cannot be read. False, with *handleOut untouched, when the line
// names no program, a quote is not closed (Linux), or the program cannot be started; on
// Windows CreateProcessA judges every line, an empty one included, and leaves its error
// (ERROR_FILE_NOT_FOUND for a program that is not found).
BASE_API bool LaunchApp(const std::string& commandLine, bool wait, bool hidden, void** handleOut);

// Ends the process with exitCode (on Windows TerminateProcess; on Linux, which cannot give
// another process an exit code, SIGKILL) and, with wait, waits up to 60000 ms for it to end;
// the outcome of that wait is not reported. False when the handle is no process handle or the
// process has already ended; on Windows the last error is then TerminateProcess's
// (ERROR_INVALID_HANDLE, and ERROR_ACCESS_DENIED for an ended process).
BASE_API bool KillProcess(void* handle, int exitCode, bool wait);

// KillProcess on the process with id pid, through a handle opened for this call and closed
// again. On Windows the handle is opened with SYNCHRONIZE | PROCESS_TERMINATE only, so a
// process that lets the caller end it but not inspect it is ended too. False when no such
// process exists or it may not be ended (on Windows with OpenProcess's error, such as
// ERROR_INVALID_PARAMETER for an id not in use and ERROR_ACCESS_DENIED for a process that
// refuses those rights), and when KillProcess fails.
BASE_API bool KillProcessById(unsigned long pid, int exitCode, bool wait);

// Kills every process whose executable name equals exeName, case ignored, and that filter (may
// be null) keeps, waiting up to 60000 ms for each. True when every kill succeeded, also when
// none matched. The caller is not spared: a name that matches its own executable kills it too.
BASE_API bool KillProcesses(const std::string& exeName, int exitCode, const CProcessFilter* filter);

// True when pid names a process that has not ended; also true when the system cannot be asked.
// On Windows: pid is among the ids K32EnumProcesses lists (into an array of 1024 ids, made
// larger while a listing fills it, so a system with more processes is listed whole); a
// failed listing counts as alive and leaves its error. Windows lists its idle process as id 0,
// which is then alive. On Linux: the id of a thread that does not lead its process names no
// process, nor does 0.
BASE_API bool IsAliveProcessId(unsigned long pid);

// True when a process other than the caller runs an executable named exactly exeName (case
// counts), the names converted to the ANSI code page for the comparison. False when none does
// (on Windows the walk ends with Process32NextW's ERROR_NO_MORE_FILES) or no snapshot can be
// taken (with CreateToolhelp32Snapshot's error).
BASE_API bool IsExistingProcess(const std::string& exeName);

// A new handle for process pid, to be closed with CloseProcessHandle; null on failure. On
// Windows the handle is OpenProcess's with PROCESS_ALL_ACCESS (0x1FFFFF), so the caller may
// use it for any process call (SetPriorityClass, ReadProcessMemory, DuplicateHandle, ...); a
// process that refuses any of those rights gives null with OpenProcess's error
// (ERROR_ACCESS_DENIED; ERROR_INVALID_PARAMETER for an id not in use).
BASE_API void* GetProcessHandleById(unsigned long pid);

// Closes a handle from LaunchApp or GetProcessHandleById; null, INVALID_HANDLE_VALUE and the
// current-process pseudo-handle close nothing. On Windows the value goes to CloseHandle, whose
// result is ignored: null leaves ERROR_INVALID_HANDLE.
BASE_API void CloseProcessHandle(void* handle);

// The id of the process behind handle (the pseudo-handle gives the caller's); 0 on failure. On
// Windows the id is GetProcessId of a copy of the handle made with PROCESS_QUERY_INFORMATION
// (DuplicateHandle), so a handle opened only to wait for or end a process gives its id too; a
// failure leaves DuplicateHandle's error (ERROR_INVALID_HANDLE for null).
BASE_API unsigned long GetProcId(void* handle);

// Waits up to the low 32 bits of timeout in milliseconds (0xFFFFFFFF: no limit) for the
// process to end (on Windows WaitForSingleObject). True exactly when it has ended within that
// time; false on time-out or for a handle that is no process handle (on Windows with
// WaitForSingleObject's error, ERROR_INVALID_HANDLE for null).
BASE_API bool WaitForSingleProcessExist(void* handle, unsigned __int64 timeout);

}  // namespace ProcessUtil
}  // namespace Base

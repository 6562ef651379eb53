// The processes of the system: a snapshot read entry by entry, and whether an id is alive.
#pragma once

#include <memory>

#include "Base/Portability.h"

namespace Base::platform {

// The processes as they were when the snapshot was taken, read one entry at a time. One thread
// at a time.
//
// Windows: a tool-help snapshot (CreateToolhelp32Snapshot with TH32CS_SNAPPROCESS) read with
// Process32FirstW and Process32NextW, in the system's order; each entry is exactly what those
// calls give, the UTF-16 executable name unchanged.
// Linux: every process visible in /proc, by increasing id, with no upper count. An entry holds
// the process id, parent id, thread count and executable name (the file name of
// /proc/PID/exe, else the command name from /proc/PID/stat for another user's process or a
// kernel thread), that name's bytes converted from the ANSI code page and cut to
// MAX_PATH - 1 characters; the other fields are 0.
class CProcessSnapshot {
 public:
  // Takes the snapshot. One that cannot be taken yields no entry (on Windows the error of
  // CreateToolhelp32Snapshot is left as the thread's last error).
  CProcessSnapshot();
  ~CProcessSnapshot();
  CProcessSnapshot(const CProcessSnapshot&) = delete;
  CProcessSnapshot& operator=(const CProcessSnapshot&) = delete;

  // Fills *pEntry, whose dwSize the caller has set, with the first process (bFirst) or the
  // one after the last read. False at the end (on Windows with ERROR_NO_MORE_FILES as the
  // thread's last error); *pEntry may have been written then.
  bool Read(bool bFirst, PROCESSENTRY32W* pEntry);

 private:
  struct SImpl;
  std::unique_ptr<SImpl> m_pImpl;
};

// True when pid names a process that has not ended; also true when the system cannot be asked.
// Windows: pid is among the ids K32EnumProcesses lists (the listing is repeated in a larger
// array while it fills the one given, so no count of processes leaves one out); a listing
// that fails counts as alive and leaves its error as the thread's last error.
// Linux: pid leads a thread group (another of its threads is no process) that is no zombie;
// false for 0 and for ids out of range.
bool IsProcessAlive(unsigned long pid);

}  // namespace Base::platform

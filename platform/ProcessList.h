// The processes of the system, from /proc.
#pragma once

#include <string>
#include <vector>

namespace Base::platform {

struct SProcessInfo {
  unsigned long iPid = 0;
  unsigned long iParentPid = 0;
  unsigned int iThreads = 0;
  // The file name of the executable (/proc/PID/exe without its directory); the command name
  // from /proc/PID/stat when the executable cannot be read (another user's process, a kernel
  // thread). Bytes as the file system holds them.
  std::string strExeName;
};

// Every process visible in /proc at the time of the call, by increasing id; no upper count.
// False when /proc cannot be read.
bool ListProcesses(std::vector<SProcessInfo>* pProcesses);

// True when pid names a process (the leader of a thread group, never another of its threads)
// that has not ended (a zombie has ended). Also true when the system cannot be asked. False for
// 0 and for ids out of range.
bool IsProcessAlive(unsigned long pid);

}  // namespace Base::platform

/*
 * Lists the running processes in order of id, and tells whether one given id still belongs to a
 * running process. Both functions keep their kernel handle in a CUniqueHandle, so every return
 * path closes it.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

#include "platform/CodePage.h"
#include "platform/ProcessList.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

bool ListProcesses(std::vector<SProcessInfo>* pProcesses) {
  CUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return false;
  std::vector<SProcessInfo> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL bMore = ::Process32FirstW(snapshot.Get(), &entry); bMore;
       bMore = ::Process32NextW(snapshot.Get(), &entry)) {
    SProcessInfo info;
    info.iPid = entry.th32ProcessID;
    info.iParentPid = entry.th32ParentProcessID;
    info.iThreads = entry.cntThreads;
    WideToMultiByte(kCodePageAnsi, entry.szExeFile, std::wcslen(entry.szExeFile), &info.strExeName);
    processes.push_back(std::move(info));
  }
  std::sort(processes.begin(), processes.end(),
            [](const SProcessInfo& a, const SProcessInfo& b) { return a.iPid < b.iPid; });
  // The caller's vector changes only here, after the whole walk, so a failed snapshot leaves it
  // untouched.
  pProcesses->swap(processes);
  return true;
}

bool IsProcessAlive(unsigned long pid) {
  if (pid == 0) return false;
  CUniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  // A process we may not open (another user's, a protected one) still exists.
  if (!process.IsValid()) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle becomes signalled when the process ends, so a zero wait that times out means
  // it still runs.
  return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

}  // namespace Base::platform

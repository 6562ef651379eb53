#include "Base/ProcessUtil.h"

#include "Process/ProcessEntryName.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessList.h"
#include "platform/ProcessSpawn.h"
#include "platform/tilo.h"

namespace Base {

CProcess& CProcess::operator=(const CProcess& other) {
  m_handle = other.m_handle;
  return *this;
}

CProcess& CProcess::operator=(CProcess&& other) {
  m_handle = other.m_handle;
  return *this;
}

CProcess CProcess::Current() { return CProcess(platform::CurrentProcessHandle()); }

unsigned long CProcess::Pid() const {
  return m_handle == nullptr ? 0 : ProcessUtil::GetProcId(m_handle);
}

namespace ProcessUtil {

namespace {

constexpr uint64_t kKillWaitMs = 60000;
constexpr uint64_t kInfinite = 0xFFFFFFFFu;

}  // namespace

bool LaunchApp(const std::string& commandLine, bool wait, bool hidden, void** handleOut) {
  platform::SSpawnOptions options;
  options.commandLine = commandLine;
  options.eWindow = hidden ? platform::EWindowShow::kHidden : platform::EWindowShow::kShown;
  // Handles are not inherited, as a child started without handle inheritance gets none.
  options.bInheritNothing = true;
  void* hProcess = platform::StartProcess(options, nullptr);
  if (hProcess == nullptr) return false;
  // The last argument asks for a wait without limit, so the 0 is not a timeout here.
  if (wait) platform::WaitProcess(hProcess, 0, true);
  if (handleOut != nullptr) {
    *handleOut = hProcess;
  } else {
    platform::CloseProcess(hProcess);
  }
  return true;
}

bool KillProcess(void* handle, int exitCode, bool wait) {
  if (!platform::EndProcess(handle, exitCode)) return false;
  // The wait's result is dropped: true means the end request was accepted, even if the process is
  // still there after 60 seconds.
  if (wait) platform::WaitProcess(handle, kKillWaitMs, false);
  return true;
}

bool KillProcessById(unsigned long pid, int exitCode, bool wait) {
  // Only the rights a kill needs: a process that lets the caller end it but not inspect it is
  // still ended.
  void* hProcess = platform::OpenProcess(pid, platform::EProcessAccess::kEndAndWait);
  if (hProcess == nullptr) return false;
  const bool bKilled = KillProcess(hProcess, exitCode, wait);
  platform::CloseProcess(hProcess);
  return bKilled;
}

// One failure does not stop the loop, it only turns the result false. With no matching process the
// result is true.
bool KillProcesses(const std::string& exeName, int exitCode, const CProcessFilter* filter) {
  bool bAll = true;
  CNamedProcessIterator it(exeName, filter);
  while (const PROCESSENTRY32W* pEntry = it.NextProcessEntry()) {
    if (!KillProcessById(pEntry->th32ProcessID, exitCode, true)) bAll = false;
  }
  return bAll;
}

bool IsAliveProcessId(unsigned long pid) { return platform::IsProcessAlive(pid); }

bool IsExistingProcess(const std::string& exeName) {
  const unsigned long iSelf = TILO_GetCurrentProcessId();
  // Going through c_str() cuts the name at its first NUL, so an embedded NUL cannot spoil the
  // comparison.
  const std::string sought(exeName.c_str());
  CProcessIterator it(nullptr);
  while (const PROCESSENTRY32W* pEntry = it.NextProcessEntry()) {
    if (pEntry->th32ProcessID != iSelf && Base::details::EntryExeName(*pEntry) == sought) {
      return true;
    }
  }
  return false;
}

void* GetProcessHandleById(unsigned long pid) {
  return platform::OpenProcess(pid, platform::EProcessAccess::kAll);
}

void CloseProcessHandle(void* handle) { platform::CloseProcess(handle); }

unsigned long GetProcId(void* handle) { return platform::ProcessIdOf(handle); }

bool WaitForSingleProcessExist(void* handle, unsigned __int64 timeout) {
  // Only the low 32 bits count: 0x100000000 becomes 0, while 0xFFFFFFFF waits without limit.
  const uint64_t iTimeout = timeout & 0xFFFFFFFFu;
  return platform::WaitProcess(handle, iTimeout, iTimeout == kInfinite) == 1;
}

}  // namespace ProcessUtil
}  // namespace Base

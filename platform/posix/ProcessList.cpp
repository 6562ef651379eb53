#include "platform/ProcessList.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/WholeFile.h"

namespace Base::platform {

namespace {

struct SProcessInfo {
  unsigned long iPid = 0;
  unsigned long iParentPid = 0;
  unsigned int iThreads = 0;
  // The file name of /proc/PID/exe, else the command name from /proc/PID/stat; bytes as the
  // file system holds them.
  std::string strExeName;
};

struct SDirCloser {
  void operator()(DIR* pDir) const { ::closedir(pDir); }
};

// The parts of /proc/PID/stat we use. The command name sits in parentheses and may itself hold
// spaces and parentheses: it ends at the last ")".
struct SStat {
  std::string strComm;
  char cState = '?';
  unsigned long iParentPid = 0;
  unsigned int iThreads = 0;
};

bool ReadStat(const std::string& procDir, SStat* pStat) {
  // Read with plain system calls: a process that ends meanwhile makes the read fail (ESRCH),
  // which the standard streams would turn into an exception.
  std::string text;
  if (!ReadWholeFile(procDir + "/stat", text)) return false;
  const size_t iOpen = text.find('(');
  const size_t iClose = text.rfind(')');
  if (iOpen == std::string::npos || iClose == std::string::npos || iClose < iOpen) return false;
  pStat->strComm = text.substr(iOpen + 1, iClose - iOpen - 1);
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt, utime, stime, cutime, cstime, priority, nice, num_threads.
  std::istringstream fields(text.substr(iClose + 1));
  std::string skip;
  fields >> pStat->cState >> pStat->iParentPid;
  for (int i = 0; i < 15; ++i) fields >> skip;
  fields >> pStat->iThreads;
  return true;
}

std::string ExeFileName(const std::string& procDir) {
  char szPath[PATH_MAX];
  ssize_t n = ::readlink((procDir + "/exe").c_str(), szPath, sizeof(szPath));
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof(szPath))) return std::string();
  std::string path(szPath, static_cast<size_t>(n));
  // A replaced or removed executable keeps its old name with this mark.
  const std::string kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  return path.substr(path.find_last_of('/') + 1);
}

// The value of a "Name:\tvalue" line of /proc/PID/status, blanks around it removed.
std::string StatusField(const std::string& status, const char* pszName) {
  const std::string name = std::string("\n") + pszName;
  const size_t iAt = ("\n" + status).find(name);
  if (iAt == std::string::npos) return std::string();
  size_t iStart = iAt + name.size() - 1;
  const size_t iEnd = status.find('\n', iStart);
  std::string value = status.substr(iStart, iEnd == std::string::npos ? iEnd : iEnd - iStart);
  const size_t iFirst = value.find_first_not_of(" \t");
  if (iFirst == std::string::npos) return std::string();
  return value.substr(iFirst, value.find_last_not_of(" \t") - iFirst + 1);
}

// A zombie, or a process being torn down, has ended.
bool IsEndedState(const std::string& status) {
  const std::string state = StatusField(status, "State:");
  return state.empty() || state[0] == 'Z' || state[0] == 'X';
}

// True when the kernel refuses a process handle for pid because it names a thread that does
// not lead its group.
bool IsThreadOfAProcess(unsigned long pid) {
  const int iFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (iFd >= 0) {
    ::close(iFd);
    return false;
  }
  return errno == EINVAL;
}

bool ParsePid(const char* pszName, unsigned long* pPid) {
  if (*pszName < '1' || *pszName > '9') return false;
  char* pEnd = nullptr;
  *pPid = std::strtoul(pszName, &pEnd, 10);
  return *pEnd == '\0';
}

// Every process visible in /proc at the time of the call, by increasing id. False when /proc
// cannot be read.
bool ListProcesses(std::vector<SProcessInfo>* pProcesses) {
  std::unique_ptr<DIR, SDirCloser> dir(::opendir("/proc"));
  if (!dir) return false;
  pProcesses->clear();
  while (dirent* pEntry = ::readdir(dir.get())) {
    SProcessInfo info;
    if (!ParsePid(pEntry->d_name, &info.iPid)) continue;
    const std::string procDir = std::string("/proc/") + pEntry->d_name;
    SStat stat;
    // A process that ended since the directory was read is simply left out.
    if (!ReadStat(procDir, &stat)) continue;
    info.iParentPid = stat.iParentPid;
    info.iThreads = stat.iThreads;
    info.strExeName = ExeFileName(procDir);
    if (info.strExeName.empty()) info.strExeName = stat.strComm;
    pProcesses->push_back(std::move(info));
  }
  std::sort(pProcesses->begin(), pProcesses->end(),
            [](const SProcessInfo& a, const SProcessInfo& b) { return a.iPid < b.iPid; });
  return true;
}

}  // namespace

struct CProcessSnapshot::SImpl {
  std::vector<SProcessInfo> processes;
  size_t iNext = 0;
};

CProcessSnapshot::CProcessSnapshot() : m_pImpl(std::make_unique<SImpl>()) {
  ListProcesses(&m_pImpl->processes);
}

CProcessSnapshot::~CProcessSnapshot() = default;

bool CProcessSnapshot::Read(bool bFirst, PROCESSENTRY32W* pEntry) {
  if (bFirst) m_pImpl->iNext = 0;
  if (m_pImpl->iNext >= m_pImpl->processes.size()) return false;
  const SProcessInfo& info = m_pImpl->processes[m_pImpl->iNext++];
  pEntry->th32ProcessID = static_cast<uint32_t>(info.iPid);
  pEntry->th32ParentProcessID = static_cast<uint32_t>(info.iParentPid);
  pEntry->cntThreads = info.iThreads;
  std::wstring name;
  if (!info.strExeName.empty()) {
    MultiByteToWide(kCodePageAnsi, info.strExeName.data(), info.strExeName.size(), &name);
  }
  if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
  name.copy(pEntry->szExeFile, name.size());
  pEntry->szExeFile[name.size()] = L'\0';
  return true;
}

bool IsProcessAlive(unsigned long pid) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  // kill() accepts the id of any thread, and /proc answers for threads too, though neither
  // lists them: only the leader of a thread group is a process.
  auto bExists = [pid] { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; };
  if (!bExists()) return false;
  std::string status;
  // Without /proc the kernel's answer stands, unless it tells a thread from a process; a
  // process that ended meanwhile is gone.
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/status", status)) {
    return !IsThreadOfAProcess(pid) && bExists();
  }
  return StatusField(status, "Tgid:") == std::to_string(pid) && !IsEndedState(status);
}

}  // namespace Base::platform

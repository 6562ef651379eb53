// Process handles on Linux: a pidfd cast to a pointer (never descriptor 0), or the current
// process's pseudo-handle. Children this process started are reaped through their pidfds only.
#include "platform/ProcessHandle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/WholeFile.h"
#include "platform/posix/ProcessStart.h"

namespace Base::platform {

namespace {

// Windows spells the current process -1, which here means "no handle"; -2 is neither an
// address nor a descriptor, and stays apart from INVALID_HANDLE_VALUE.
void* const kCurrentProcess = reinterpret_cast<void*>(static_cast<intptr_t>(-2));

int FdOf(void* hProcess) {
  const intptr_t iValue = reinterpret_cast<intptr_t>(hProcess);
  return iValue > 0 && iValue <= INT_MAX ? static_cast<int>(iValue) : -1;
}

// The pid a pidfd refers to (-1 once the process has been reaped), or 0 when fd is no pidfd.
long PidOfPidFd(int iFd) {
  if (iFd < 0) return 0;
  std::string text;
  if (!ReadWholeFile("/proc/self/fdinfo/" + std::to_string(iFd), text)) return 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "Pid:") == 0) {
      long iPid = std::strtol(line.c_str() + 4, nullptr, 10);
      return iPid == 0 ? -1 : iPid;
    }
  }
  return 0;
}

int64_t NowMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Polls fd (-1: nothing, only the time passes) until it is readable or the time is up.
// True when readable.
bool PollReadable(int iFd, uint64_t iTimeoutMs, bool bInfinite) {
  const int64_t iDeadline = NowMs() + static_cast<int64_t>(iTimeoutMs);
  for (;;) {
    int iWait = -1;
    if (!bInfinite) {
      const int64_t iLeft = iDeadline - NowMs();
      if (iLeft < 0) return false;
      iWait = static_cast<int>(iLeft > INT_MAX ? INT_MAX : iLeft);
    }
    pollfd pfd{iFd, POLLIN, 0};
    int r = ::poll(&pfd, iFd >= 0 ? 1 : 0, iWait);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (r == 0 && !bInfinite && iDeadline - NowMs() <= 0) return false;
  }
}

// The pidfds of adopted children whose handles are open, and of those whose handles were
// closed while they still ran; both under one lock.
std::mutex& ChildrenLock() {
  static std::mutex s_lock;
  return s_lock;
}
std::set<int>& Adopted() {
  static std::set<int> s_fds;
  return s_fds;
}
std::vector<int>& Abandoned() {
  static std::vector<int> s_fds;
  return s_fds;
}

// Reaps the child behind pidfd if it has ended. 1 reaped, 0 still running, -1 no child of ours.
int TryReap(int iFd) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(iFd), &info, WEXITED | WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  return info.si_pid != 0 ? 1 : 0;
}

// Descriptor 0 would read as a null handle: move it out of the way.
int MovedOffZero(int iFd) {
  if (iFd != 0) return iFd;
  int iMoved = ::fcntl(iFd, F_DUPFD_CLOEXEC, 3);
  ::close(iFd);
  return iMoved;
}

void* HandleOf(int iFd) { return reinterpret_cast<void*>(static_cast<intptr_t>(iFd)); }

}  // namespace

void* CurrentProcessHandle() { return kCurrentProcess; }

// A pidfd carries no rights of its own: every kind of access gets the same handle.
void* OpenProcess(unsigned long pid, EProcessAccess /*eAccess*/) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return nullptr;
  int iFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  iFd = MovedOffZero(iFd);
  return iFd < 0 ? nullptr : HandleOf(iFd);
}

namespace posix {

void* AdoptChildPidFd(int iPidFd) {
  iPidFd = MovedOffZero(iPidFd);
  if (iPidFd < 0) return nullptr;
  std::lock_guard<std::mutex> guard(ChildrenLock());
  Adopted().insert(iPidFd);
  return HandleOf(iPidFd);
}

void ReapAbandonedChildren() {
  std::lock_guard<std::mutex> guard(ChildrenLock());
  std::vector<int>& fds = Abandoned();
  for (size_t i = 0; i < fds.size();) {
    if (TryReap(fds[i]) != 0) {
      ::close(fds[i]);
      fds[i] = fds.back();
      fds.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace posix

unsigned long ProcessIdOf(void* hProcess) {
  if (hProcess == kCurrentProcess) return static_cast<unsigned long>(::getpid());
  const long iPid = PidOfPidFd(FdOf(hProcess));
  return iPid > 0 ? static_cast<unsigned long>(iPid) : 0;
}

// Linux cannot give another process a chosen exit code: the process is killed by SIGKILL, and
// its exit code reads 128 + 9.
bool EndProcess(void* hProcess, int /*iExitCode*/) {
  if (hProcess == kCurrentProcess) return ::kill(::getpid(), SIGKILL) == 0;
  const int iFd = FdOf(hProcess);
  if (iFd < 0) return false;
  // The kernel accepts signals for an ended process that awaits its reaping; it is not killed.
  if (PidOfPidFd(iFd) == 0 || PollReadable(iFd, 0, false)) return false;
  return ::syscall(SYS_pidfd_send_signal, iFd, SIGKILL, nullptr, 0) == 0;
}

int WaitProcess(void* hProcess, uint64_t iTimeoutMs, bool bInfinite) {
  // The caller itself never ends while it waits.
  if (hProcess == kCurrentProcess) return PollReadable(-1, iTimeoutMs, bInfinite) ? 1 : 0;
  const int iFd = FdOf(hProcess);
  if (PidOfPidFd(iFd) == 0) return -1;
  return PollReadable(iFd, iTimeoutMs, bInfinite) ? 1 : 0;
}

// Known for this process's own unreaped children only: 128 + the signal number when a signal
// ended the child.
bool GetProcessExitCode(void* hProcess, int* pExitCode) {
  const int iFd = FdOf(hProcess);
  if (iFd < 0 || pExitCode == nullptr || hProcess == kCurrentProcess) return false;
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(iFd), &info,
                 WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || info.si_pid == 0) return false;
  *pExitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return true;
}

void CloseProcess(void* hProcess) {
  if (hProcess == nullptr || hProcess == INVALID_HANDLE_VALUE || hProcess == kCurrentProcess) {
    return;
  }
  const int iFd = FdOf(hProcess);
  if (iFd < 0) return;
  posix::ReapAbandonedChildren();
  std::lock_guard<std::mutex> guard(ChildrenLock());
  if (Adopted().erase(iFd) == 1 && TryReap(iFd) == 0) {
    Abandoned().push_back(iFd);
    return;
  }
  ::close(iFd);
}

}  // namespace Base::platform

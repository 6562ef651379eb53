#include "platform/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ProcessSpawn.h"

namespace Base::platform {

CChildProcess::CChildProcess(CChildProcess&& other) noexcept { *this = std::move(other); }

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  m_iPid = other.m_iPid;
  m_iPidFd = other.m_iPidFd;
  m_bExited = other.m_bExited;
  m_iExitCode = other.m_iExitCode;
  m_iTermSignal = other.m_iTermSignal;
  other.m_iPid = -1;
  other.m_iPidFd = -1;
  return *this;
}

CChildProcess::~CChildProcess() { Reset(); }

void CChildProcess::Reset() {
  if (m_iPidFd >= 0) ::close(m_iPidFd);
  m_iPidFd = -1;
  m_iPid = -1;
}

bool CChildProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv) {
  if (argv.empty() || argv[0].empty() || IsStarted()) return false;
  SSpawnOptions options;
  options.argv = argv;
  options.setEnv = extraEnv;
  int iPid = -1;
  int iPidFd = -1;
  if (!SpawnProcess(options, &iPid, &iPidFd)) return false;
  m_iPid = iPid;
  m_iPidFd = iPidFd;
  m_bExited = false;
  m_iExitCode = -1;
  m_iTermSignal = 0;
  return true;
}

bool CChildProcess::Wait(int iTimeoutMs) {
  if (!IsStarted()) return false;
  if (m_bExited) return true;
  if (iTimeoutMs >= 0) {
    pollfd pfd{m_iPidFd, POLLIN, 0};
    int r;
    do {
      r = ::poll(&pfd, 1, iTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
  }
  // Through the pidfd: a pid may already name another process once the child is reaped.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_iPidFd), &info, WEXITED);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || info.si_pid == 0) return false;
  m_bExited = true;
  if (info.si_code == CLD_EXITED) {
    m_iExitCode = info.si_status;
  } else {
    m_iTermSignal = info.si_status;
    m_iExitCode = 128 + m_iTermSignal;
  }
  return true;
}

bool CChildProcess::Kill() {
  if (!IsStarted()) return false;
  if (m_bExited) return true;
  ::syscall(SYS_pidfd_send_signal, m_iPidFd, SIGKILL, nullptr, 0);
  return Wait(-1);
}

}  // namespace Base::platform

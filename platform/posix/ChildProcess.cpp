#include "platform/ChildProcess.h"

#include <poll.h>
#include <signal.h>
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
  if (iTimeoutMs >= 0 && m_iPidFd >= 0) {
    pollfd pfd{m_iPidFd, POLLIN, 0};
    int r;
    do {
      r = ::poll(&pfd, 1, iTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
  }
  int iStatus = 0;
  pid_t r;
  do {
    r = ::waitpid(m_iPid, &iStatus, 0);
  } while (r < 0 && errno == EINTR);
  if (r != m_iPid) return false;
  m_bExited = true;
  if (WIFEXITED(iStatus)) {
    m_iExitCode = WEXITSTATUS(iStatus);
  } else if (WIFSIGNALED(iStatus)) {
    m_iTermSignal = WTERMSIG(iStatus);
    m_iExitCode = 128 + m_iTermSignal;
  }
  return true;
}

bool CChildProcess::Kill() {
  if (!IsStarted()) return false;
  if (m_bExited) return true;
  ::kill(m_iPid, SIGKILL);
  return Wait(-1);
}

}  // namespace Base::platform

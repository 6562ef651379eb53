// A child process started from an argument vector, without a shell.
#pragma once

#include <string>
#include <vector>

#include "Base/Portability.h"

namespace Base::platform {

// Owns the child's pidfd. The destructor closes the pidfd; it does not kill or reap the child
// unless Wait() or Kill() were called (a child that was never waited for is reaped by Kill()).
// Safe to use from one thread at a time.
class BASE_API CChildProcess {
 public:
  CChildProcess() = default;
  CChildProcess(CChildProcess&& other) noexcept;
  CChildProcess& operator=(CChildProcess&& other) noexcept;
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  ~CChildProcess();

  // Starts argv[0], looked up on PATH when it holds no "/", with the given arguments and the
  // caller's environment, in which each "NAME=VALUE" entry of extraEnv replaces the caller's
  // value of NAME. False when argv is empty or the program cannot be started; the object stays
  // empty then.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

  bool IsStarted() const { return m_iPid > 0; }
  int Pid() const { return m_iPid; }
  int PidFd() const { return m_iPidFd; }

  // Waits up to iTimeoutMs (-1: no limit) for the child to end. True when it ended; then
  // ExitCode() holds its exit code, or 128 + the signal number when a signal ended it.
  bool Wait(int iTimeoutMs);
  bool HasExited() const { return m_bExited; }
  int ExitCode() const { return m_iExitCode; }
  // The signal that ended the child, 0 when it exited normally or has not ended.
  int TermSignal() const { return m_iTermSignal; }

  // Sends SIGKILL and reaps the child. True when the child has ended.
  bool Kill();

 private:
  void Reset();

  int m_iPid = -1;
  int m_iPidFd = -1;
  bool m_bExited = false;
  int m_iExitCode = -1;
  int m_iTermSignal = 0;
};

}  // namespace Base::platform

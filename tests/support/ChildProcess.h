// A child process that a test starts from a command line and waits for, through the process
// seam the library exports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ProcessHandle.h"
#include "platform/ProcessSpawn.h"

namespace testsupport {

// Owns the child's process handle; the destructor closes it without ending the child. One
// thread at a time.
class CChildProcess {
 public:
  CChildProcess() = default;
  CChildProcess(CChildProcess&& other) noexcept { *this = std::move(other); }
  CChildProcess& operator=(CChildProcess&& other) noexcept {
    if (this == &other) return *this;
    Base::platform::CloseProcess(m_hProcess);
    m_hProcess = std::exchange(other.m_hProcess, nullptr);
    m_iPid = std::exchange(other.m_iPid, 0);
    m_bExited = other.m_bExited;
    m_iExitCode = other.m_iExitCode;
    return *this;
  }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  ~CChildProcess() { Base::platform::CloseProcess(m_hProcess); }

  // Starts the words (quoted into one command line) with the caller's environment, in which
  // each "NAME=VALUE" entry of extraEnv replaces the caller's value. False when the program
  // cannot be started or a child was started before.
  bool Start(const std::vector<std::string>& words, const std::vector<std::string>& extraEnv = {}) {
    Base::platform::SSpawnOptions options;
    options.commandLine = Base::platform::QuoteCommandLine(words);
    options.setEnv = extraEnv;
    return Start(options);
  }
  bool Start(const Base::platform::SSpawnOptions& options) {
    if (m_hProcess != nullptr) return false;
    m_hProcess = Base::platform::StartProcess(options, &m_iPid);
    m_bExited = false;
    m_iExitCode = -1;
    return m_hProcess != nullptr;
  }

  bool IsStarted() const { return m_hProcess != nullptr; }
  unsigned long Pid() const { return m_iPid; }
  void* Handle() const { return m_hProcess; }

  // Waits up to iTimeoutMs (-1: no limit). True when the child has ended; ExitCode() then
  // holds its exit code as the process seam reports it.
  bool Wait(int iTimeoutMs) {
    if (m_hProcess == nullptr) return false;
    if (m_bExited) return true;
    const int iEnded = Base::platform::WaitProcess(
        m_hProcess, iTimeoutMs < 0 ? 0 : static_cast<uint64_t>(iTimeoutMs), iTimeoutMs < 0);
    if (iEnded != 1 || !Base::platform::GetProcessExitCode(m_hProcess, &m_iExitCode)) {
      return false;
    }
    m_bExited = true;
    return true;
  }
  bool HasExited() const { return m_bExited; }
  int ExitCode() const { return m_iExitCode; }

  // Ends the child and waits for it. True when it has ended.
  bool Kill(int iExitCode = 1) {
    if (m_hProcess == nullptr) return false;
    if (!m_bExited) Base::platform::EndProcess(m_hProcess, iExitCode);
    return Wait(-1);
  }

 private:
  void* m_hProcess = nullptr;
  unsigned long m_iPid = 0;
  bool m_bExited = false;
  int m_iExitCode = -1;
};

}  // namespace testsupport

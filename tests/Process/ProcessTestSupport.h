// The pieces the process tests share: peers of this test binary started through LaunchApp,
// copies of it under names of their own, and the exit code a killed process reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Base/ProcessUtil.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessSpawn.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace processtest {

// The command line that runs the peer `name` of the program at exePath (this binary by default).
inline std::string PeerLine(const std::string& name, const std::vector<std::string>& args = {},
                            const std::string& exePath = testsupport::SelfPath()) {
  std::vector<std::string> words = {exePath, "--base-test-peer", name};
  words.insert(words.end(), args.begin(), args.end());
  return Base::platform::QuoteCommandLine(words);
}

// Starts the peer "Sleep" (30 s) of the program at path and returns its handle (owned by the
// caller).
inline void* StartSleeper(const std::string& path) {
  void* h = nullptr;
  EXPECT_TRUE(Base::ProcessUtil::LaunchApp(PeerLine("Sleep", {}, path), false, true, &h));
  return h;
}

inline int ExitCodeOf(void* h) {
  int iCode = -1;
  EXPECT_TRUE(Base::platform::GetProcessExitCode(h, &iCode));
  return iCode;
}

// What a process killed with iAsked as its exit code reads: the code itself where one process
// may set another's, 128 + SIGKILL elsewhere.
inline int KilledExitCode(int iAsked) { return testsupport::kWindows ? iAsked : 128 + 9; }

// On Windows a copy of this test binary in another folder finds the libraries beside the
// original through PATH: puts the original's folder on it. Nothing elsewhere.
inline void PutTestFolderOnPath() {
  if (!testsupport::kWindows) return;
  const std::string dir = std::filesystem::path(testsupport::SelfPath()).parent_path().string();
  const char* pszPath = std::getenv("PATH");
  const std::string path = pszPath != nullptr ? pszPath : "";
  if (path.find(dir) == std::string::npos) ::setenv("PATH", (dir + ";" + path).c_str(), 1);
}

// Handles killed and closed by the destructor, so a failing test leaves no sleeper behind.
struct SHandles {
  std::vector<void*> handles;
  ~SHandles() {
    for (void* h : handles) {
      Base::ProcessUtil::KillProcess(h, 0, true);
      Base::ProcessUtil::CloseProcessHandle(h);
    }
  }
};

// A copy of this test binary under a name no other process on the machine has (or the given
// one), so that finding and killing by name touches only what the test started. A hard link
// where the system names a process by the link it was started from; on Windows a copy (Wine
// names every link of a file after the first one mapped), which finds the libraries beside the
// original through PATH (PutTestFolderOnPath).
class CUniqueProgram {
 public:
  explicit CUniqueProgram(const std::string& prefix, const std::string& name = "")
      : m_strName(name.empty() ? UniqueName(prefix) : name), m_strPath(m_dir.File(m_strName)) {
    const std::string self = testsupport::SelfPath();
    std::error_code error;
    if (!testsupport::kWindows) std::filesystem::create_hard_link(self, m_strPath, error);
    if (testsupport::kWindows || error) std::filesystem::copy_file(self, m_strPath);
    std::filesystem::permissions(m_strPath, std::filesystem::perms::owner_all);
    PutTestFolderOnPath();
  }
  const std::string& Name() const { return m_strName; }
  const std::string& Path() const { return m_strPath; }

 private:
  static std::string UniqueName(const std::string& prefix) {
    std::random_device rd;
    return prefix + std::to_string(rd()) + std::to_string(rd()) +
           (testsupport::kWindows ? ".exe" : "");
  }

  testsupport::CTempDir m_dir;
  std::string m_strName;
  std::string m_strPath;
};

}  // namespace processtest

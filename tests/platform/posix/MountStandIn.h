// A stand-in mount.cifs and umount that record their arguments, the credentials they received
// and whether a given descriptor was open in them, so the mapping can be checked on a machine
// that cannot mount CIFS shares.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

class CMountStandIn {
 public:
  // The descriptor whose presence in the helper is recorded.
  static constexpr int kProbeFd = 57;

  explicit CMountStandIn(int iExitCode = 0) {
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s\\n' \"$0\" \"$@\" > \"" +
        m_dir.File("args") +
        "\"\n"
        "printf '%s' \"${USER-unset}\" > \"" +
        m_dir.File("user") +
        "\"\n"
        "printf '%s' \"${PASSWD-unset}\" > \"" +
        m_dir.File("passwd") +
        "\"\n"
        "cat /proc/$$/cmdline > \"" +
        m_dir.File("cmdline") +
        "\"\n"
        "if [ -e /proc/$$/fd/" +
        std::to_string(kProbeFd) + " ]; then echo open; else echo closed; fi > \"" +
        m_dir.File("probe") +
        "\"\n"
        "exit " +
        std::to_string(iExitCode) + "\n";
    for (const char* pszName : {"mount.cifs", "umount"}) {
      const std::string path = m_dir.File(pszName);
      WriteFileText(path, script);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
  }
  ~CMountStandIn() {
    if (m_bOnPath) ::setenv("PATH", m_strSavedPath.c_str(), 1);
  }
  CMountStandIn(const CMountStandIn&) = delete;
  CMountStandIn& operator=(const CMountStandIn&) = delete;

  // The folder that holds the stand-ins.
  std::vector<std::string> Dirs() const { return {m_dir.Path()}; }

  // Puts the stand-ins first on PATH until destruction.
  void PutOnPath() {
    const char* pszPath = std::getenv("PATH");
    m_strSavedPath = pszPath != nullptr ? pszPath : "";
    m_bOnPath = true;
    ::setenv("PATH", (m_dir.Path() + ":" + m_strSavedPath).c_str(), 1);
  }

  std::string Read(const char* pszName) const { return ReadFileText(m_dir.File(pszName)); }
  // The arguments after the program name, one per line.
  std::vector<std::string> Args() const {
    std::istringstream in(Read("args"));
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    if (!args.empty()) args.erase(args.begin());
    return args;
  }
  bool Ran() const { return std::filesystem::exists(m_dir.File("args")); }

 private:
  CTempDir m_dir;
  bool m_bOnPath = false;
  std::string m_strSavedPath;
};

}  // namespace testsupport

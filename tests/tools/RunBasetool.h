// Runs the built basetool (BASETOOL_PATH) as a process with its output captured in files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace toolstest {

struct CRun {
  int iExitCode = -1;
  std::string out;
  std::string err;
};

// A basetool process started in the background; Finish() waits for it and reads its output.
class CBasetool {
 public:
  // The redirections go through sh with the paths as positional parameters, never spliced into
  // the script.
  CBasetool(const std::vector<std::string>& args, const std::string& input,
            const std::vector<std::string>& extraEnv = {}) {
    const std::string in = m_dir.File("in");
    EXPECT_TRUE(testsupport::WriteFileText(in, input));
    std::vector<std::string> argv = {
        "/bin/sh",
        "-c",
        "in=$1; out=$2; err=$3; shift 3; exec \"$@\" <\"$in\" >\"$out\" 2>\"$err\"",
        "sh",
        in,
        m_dir.File("out"),
        m_dir.File("err"),
        BASETOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!m_child.Start(argv, extraEnv)) ADD_FAILURE() << "cannot start basetool";
  }

  CRun Finish(int iTimeoutMs = 60000) {
    CRun run;
    if (!m_child.IsStarted()) return run;
    if (!m_child.Wait(iTimeoutMs)) {
      m_child.Kill();
      ADD_FAILURE() << "basetool did not end";
    }
    run.iExitCode = m_child.ExitCode();
    run.out = testsupport::ReadFileText(m_dir.File("out"));
    run.err = testsupport::ReadFileText(m_dir.File("err"));
    return run;
  }

 private:
  testsupport::CTempDir m_dir;
  Base::platform::CChildProcess m_child;
};

inline CRun RunBasetool(const std::vector<std::string>& args, const std::string& input = "",
                        const std::vector<std::string>& extraEnv = {}, int iTimeoutMs = 60000) {
  CBasetool tool(args, input, extraEnv);
  return tool.Finish(iTimeoutMs);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace toolstest

// Runs the built basetool (BASETOOL_PATH), or another program, as a process with its output
// captured in files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace toolstest {

struct CRun {
  int iExitCode = -1;
  std::string out;
  std::string err;
};

// The environment entries of a run: the library's log settings cleared (so a developer's own
// BASE_LOG_LEVEL or BASE_LOG_FILE does not change what the tool prints), then extraEnv, whose
// entries win.
inline std::vector<std::string> RunEnvironment(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (const char* pszName : {"BASE_LOG_LEVEL", "BASE_LOG_FILE"}) {
    bool bGiven = false;
    for (const std::string& e : extraEnv)
      bGiven = bGiven || e.rfind(std::string(pszName) + "=", 0) == 0;
    if (!bGiven) env.push_back(std::string(pszName) + "=");
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

// A program started in the background; Finish() waits for it and reads its output.
class CProgram {
 public:
  CProgram(const std::vector<std::string>& programArgs, const std::string& input,
           const std::vector<std::string>& extraEnv = {}) {
    Base::platform::SSpawnOptions options;
    options.commandLine = Base::platform::QuoteCommandLine(programArgs);
    options.setEnv = RunEnvironment(extraEnv);
    options.strStdIn = m_dir.File("in");
    options.strStdOut = m_dir.File("out");
    options.strStdErr = m_dir.File("err");
    EXPECT_TRUE(testsupport::WriteFileText(options.strStdIn, input));
    if (!m_child.Start(options)) ADD_FAILURE() << "cannot start program";
  }

  CRun Finish(int iTimeoutMs = 60000) {
    CRun run;
    if (!m_child.IsStarted()) return run;
    if (!m_child.Wait(iTimeoutMs)) {
      m_child.Kill();
      ADD_FAILURE() << "the program did not end";
    }
    run.iExitCode = m_child.ExitCode();
    run.out = testsupport::ReadFileText(m_dir.File("out"));
    run.err = testsupport::ReadFileText(m_dir.File("err"));
    return run;
  }

 private:
  testsupport::CTempDir m_dir;
  testsupport::CChildProcess m_child;
};

// basetool with the given arguments, in the background.
class CBasetool : public CProgram {
 public:
  CBasetool(const std::vector<std::string>& args, const std::string& input,
            const std::vector<std::string>& extraEnv = {})
      : CProgram(WithTool(args), input, extraEnv) {}

 private:
  static std::vector<std::string> WithTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BASETOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

inline CRun RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                       const std::vector<std::string>& extraEnv = {}, int iTimeoutMs = 60000) {
  CProgram program(argv, input, extraEnv);
  return program.Finish(iTimeoutMs);
}

inline CRun RunBasetool(const std::vector<std::string>& args, const std::string& input = "",
                        const std::vector<std::string>& extraEnv = {}, int iTimeoutMs = 60000) {
  CBasetool tool(args, input, extraEnv);
  return tool.Finish(iTimeoutMs);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace toolstest

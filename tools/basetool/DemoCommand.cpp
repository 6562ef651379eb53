// basetool demo: the library's main roads end to end, in a temporary folder that is removed
// afterwards. Each step prints what happened; the summary says which steps passed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Base/FileUtil.h"
#include "Base/Log.h"
#include "platform/Console.h"
#include "platform/WholeFile.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/Demo.h"
#include "tools/basetool/Interrupt.h"

namespace basetool {

namespace {

// Runs the demo's five steps in a fixed order inside a fresh temporary folder, then prints a
// summary and turns it into the exit code. One CDemoCapture links three of the steps: the settings
// step opens its file, the pipe step writes to it and the capture step closes it. A failed step
// does not stop the later ones. The same command with --peer acts as the second process and
// returns before any folder is made. The folder is new to this run because create_directory yields
// true only when it made the directory itself; a name already taken leads to another random
// number.
std::string MakeWorkDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path p = base / ("basetool-demo-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p.string();
  }
}

size_t CountLines(const std::string& path) {
  std::string text;
  Base::platform::ReadWholeFile(path, text);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

int DemoMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf(
        "usage: basetool demo [--mib N]\n\n"
        "Runs the library's main roads end to end in a temporary folder and prints what\n"
        "happened: the named worker loops, a second process talking over a message pipe line\n"
        "and receiving a stream (N MiB, default 256), the settings file with its monitor and a\n"
        "capture file, and the time functions. Each step names the library calls it makes\n"
        "and the file of basetool's source that makes them (tools/basetool/Demo*.cpp), so\n"
        "that the demo can be read as an example. Ctrl-C stops it and removes its folder.\n"
        "Exit code 0 when every step passed.\n");
    return kExitOk;
  }
  if (args.size() >= 2 && args[0] == "--peer") return DemoPeerMain(args[1]);
  unsigned iMiB = 256;
  if (args.size() == 2 && args[0] == "--mib") {
    // Digits only: strtoul would read "3abc" as 3 and wrap "-4294967295" round to 1.
    const std::string& value = args[1];
    if (value.empty() || value.size() > 4 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
      return UsageError("demo", "--mib takes a whole number from 1 to 4096");
    }
    iMiB = static_cast<unsigned>(std::stoul(value));
    if (iMiB == 0 || iMiB > 4096) return UsageError("demo", "--mib takes 1 to 4096");
  } else if (!args.empty()) {
    return UsageError("demo", "unknown arguments");
  }

  // Ctrl-C or a termination request ends the steps early; the folder is removed all the same.
  CInterruptible interruptible;
  const std::string work = MakeWorkDir();
  Base::platform::SetEnvironmentValue("BASE_PIPE_DIR", work);
  // The library's own log lines go to files of the demo, at info level unless the user chose
  // one; the peer gets the same level and a file of its own through its environment.
  if (!LogLevelChosen()) kolog::SetLevel(kolog::kInfo);
  Base::platform::SetEnvironmentValue("BASE_LOG_LEVEL", std::to_string(kolog::GetLevel()));
  Base::platform::SetEnvironmentValue("BASE_LOG_FILE", DemoPeerLogPath(work));
  LogInto(DemoLogPath(work));
  std::printf(
      "Base demo in %s (the library logs to base.log there, the second process to "
      "base-peer.log)\n",
      work.c_str());

  struct CStep {
    const char* pszName;
    bool bOk;
  };
  std::vector<CStep> steps;
  CDemoCapture capture;
  if (!Interrupted()) steps.push_back({"message loops", DemoLoops()});
  if (!Interrupted()) steps.push_back({"settings and monitor", DemoConfig(work, &capture)});
  if (!Interrupted()) {
    steps.push_back({"pipe lines with a second process", DemoPipes(work, iMiB, &capture)});
  }
  // Closes the capture file and stops the monitor, interrupted or not.
  steps.push_back({"capture file", DemoCaptureResult(&capture)});
  if (!Interrupted()) steps.push_back({"time functions", DemoTime()});
  if (Interrupted()) std::printf("\ninterrupted: the remaining steps are left out\n");

  kolog::SetLogFile(nullptr);
  const size_t iPeerLines = CountLines(DemoPeerLogPath(work));
  std::printf("\nthe library wrote %zu log lines, %zu of them in the second process; removing %s\n",
              CountLines(DemoLogPath(work)) + iPeerLines, iPeerLines, work.c_str());
  Base::FileUtil::DeleteDir(work.c_str());
  std::printf("\nloop counters (Base::GetLoopCounters):\n%s", DemoLoopCounters().c_str());
  std::printf("\nsummary:\n");
  bool bAll = true;
  for (const CStep& s : steps) {
    std::printf("  %-34s %s\n", s.pszName, s.bOk ? "ok" : "FAILED");
    bAll = bAll && s.bOk;
  }
  std::printf("%s\n", Interrupted() ? "interrupted"
                      : bAll        ? "all steps passed"
                                    : "some steps failed");
  return bAll && !Interrupted() ? kExitOk : kExitFailure;
}

}  // namespace

std::string DemoLogPath(const std::string& work) { return work + "/base.log"; }

std::string DemoPeerLogPath(const std::string& work) { return work + "/base-peer.log"; }

void LogInto(const std::string& path) {
  if (!kolog::SetLogFile(path.c_str())) kolog::SetLevel(kolog::kOff);
}

}  // namespace basetool

BASETOOL_COMMAND(Demo, "demo", "run the library's main roads end to end", &basetool::DemoMain);

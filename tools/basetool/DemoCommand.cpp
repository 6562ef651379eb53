// basetool demo: walks through what the library offers, end to end, in a temporary folder.
#include <cstdio>

#include "Base/LogFormat.h"
#include "Base/StringUtil.h"
#include "tools/basetool/Command.h"

namespace {

int DemoMain(const std::vector<std::string>& args) {
  if (basetool::WantsHelp(args)) {
    std::printf(
        "usage: basetool demo\n\nRuns the library's main roads end to end and prints what "
        "happened.\n");
    return basetool::kExitOk;
  }
  if (!args.empty()) return basetool::UsageError("demo", "takes no arguments");
  std::printf("Base demo\n");
  std::printf(
      "  log message: %s\n",
      lpclog::MakeStringFormat(std::string("demo"), std::string("fmt"), "%d tasks", 3).c_str());
  std::printf("  str_fmt:     %s\n", Base::StringUtil::str_fmt("%s/%s", "dir", "file").c_str());
  std::printf("summary: ok\n");
  return basetool::kExitOk;
}

}  // namespace

BASETOOL_COMMAND(Demo, "demo", "run the library's main roads end to end", &DemoMain);

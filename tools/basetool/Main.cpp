#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/basetool/Command.h"

namespace basetool {

namespace {

std::vector<CCommand>& Registry() {
  static std::vector<CCommand> commands;
  return commands;
}

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "usage: basetool COMMAND [ARGS...]\n"
               "\n"
               "The command-line front end of the Base library.\n"
               "\n"
               "commands:\n");
  for (const CCommand& c : Registry()) std::fprintf(out, "  %-10s %s\n", c.pszName, c.pszSummary);
  std::fprintf(out, "\nRun 'basetool COMMAND --help' for a command's options.\n");
}

}  // namespace

int RegisterCommand(const CCommand& command) {
  Registry().push_back(command);
  return 1;
}

const std::vector<CCommand>& Commands() { return Registry(); }

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "basetool%s%s: %s\nTry 'basetool%s%s --help'.\n", command.empty() ? "" : " ",
               command.c_str(), message.c_str(), command.empty() ? "" : " ", command.c_str());
  return kExitBadInput;
}

}  // namespace basetool

int main(int argc, char** argv) {
  using namespace basetool;
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitBadInput;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  for (const CCommand& c : Commands()) {
    if (name == c.pszName) return c.pMain(std::vector<std::string>(argv + 2, argv + argc));
  }
  return UsageError("", "unknown command '" + name + "'");
}

// basetool subcommands. Each one lives in its own file and registers itself with
// BASETOOL_COMMAND. Exit codes: 0 success, 1 failure, 2 bad input (usage errors included).
#pragma once

#include <string>
#include <vector>

namespace basetool {

enum { kExitOk = 0, kExitFailure = 1, kExitBadInput = 2 };

using CommandMain = int (*)(const std::vector<std::string>& args);

struct CCommand {
  const char* pszName;
  const char* pszSummary;  // one line for the top-level help
  CommandMain pMain;       // receives the arguments after the subcommand's name
};

int RegisterCommand(const CCommand& command);
const std::vector<CCommand>& Commands();

// True when the user chose the library's log level (-v, or BASE_LOG_LEVEL in the environment);
// otherwise the tool has turned the library's log lines off.
bool LogLevelChosen();

// True when args holds "--help" or "-h" (anywhere).
bool WantsHelp(const std::vector<std::string>& args);
// Prints "basetool: <message>" and a pointer to --help on standard error; returns 2.
int UsageError(const std::string& command, const std::string& message);

}  // namespace basetool

#define BASETOOL_COMMAND(Ident, Name, Summary, Main)    \
  [[maybe_unused]] static const int Ident##Registered = \
      ::basetool::RegisterCommand(::basetool::CCommand{Name, Summary, Main})

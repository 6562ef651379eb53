#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "Base/Log.h"
#include "Base/VersionUtil.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/Interrupt.h"

namespace basetool {

namespace {

std::vector<CCommand>& Registry() {
  static std::vector<CCommand> commands;
  return commands;
}

bool g_bLogLevelChosen = false;

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "usage: basetool [-v] COMMAND [ARGS...]\n"
               "       basetool --version\n"
               "\n"
               "The command-line front end of the Base library.\n"
               "\n"
               "commands:\n");
  for (const CCommand& c : Registry()) std::fprintf(out, "  %-10s %s\n", c.pszName, c.pszSummary);
  std::fprintf(out,
               "\n"
               "options:\n"
               "  -v, --verbose  also show the library's own log lines on standard error\n"
               "                 (-v info, -vv debug, -vvv trace); BASE_LOG_LEVEL does the same,\n"
               "                 and BASE_LOG_FILE sends them (info and above) to that file\n"
               "  --version      print the library's version\n"
               "\n"
               "Run 'basetool COMMAND --help' for a command's options.\n");
}

// The library logs its own progress at info level and below; a person reading the tool's
// output wants only the tool's lines unless they ask for more.
void ApplyLogLevel(int iVerbosity) {
  if (iVerbosity > 0) {
    kolog::SetLevel(kolog::kInfo - (iVerbosity - 1));
    g_bLogLevelChosen = true;
    return;
  }
  // BASE_LOG_FILE alone asks for the lines too, at the library's default level, in that file.
  const char* pszLevel = std::getenv("BASE_LOG_LEVEL");
  const char* pszFile = std::getenv("BASE_LOG_FILE");
  g_bLogLevelChosen =
      (pszLevel != nullptr && *pszLevel != '\0') || (pszFile != nullptr && *pszFile != '\0');
  if (!g_bLogLevelChosen) kolog::SetLevel(kolog::kOff);
}

// The number of v's of "-v", "-vv", ..., 1 for "--verbose", 0 for anything else.
int VerbosityOf(const std::string& arg) {
  if (arg == "--verbose") return 1;
  if (arg.size() < 2 || arg[0] != '-' || arg.find_first_not_of('v', 1) != std::string::npos) {
    return 0;
  }
  return static_cast<int>(arg.size() - 1);
}

// Output that could not be written is a failure whatever the command made of it: a listing cut
// short on a full disk must not look like a success to a script. A command that already failed
// with exit code 1 has said why.
int CheckedExit(int iExit) {
  errno = 0;
  const bool bFlushed = std::fflush(stdout) == 0;
  int iErrno = errno;
  if (bFlushed && std::ferror(stdout) == 0) return iExit;
  // A write that failed while the command was still printing has had its reason overwritten
  // since; one more byte on the already broken output gives the system's reason again.
  if (iErrno == 0) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    iErrno = errno;
  }
  if (iExit != kExitFailure) {
    std::fprintf(stderr, "basetool: cannot write the output: %s\n",
                 iErrno != 0 ? std::strerror(iErrno) : "write error");
  }
  return kExitFailure;
}

int Dispatch(int argc, char** argv) {
  int iArg = 1;
  int iVerbosity = 0;
  for (; iArg < argc; ++iArg) {
    const int v = VerbosityOf(argv[iArg]);
    if (v == 0) break;
    iVerbosity += v;
  }
  ApplyLogLevel(iVerbosity);
  if (iArg >= argc) {
    PrintHelp(stderr);
    return kExitBadInput;
  }
  const std::string name = argv[iArg];
  const bool bAlone = iArg + 1 == argc;
  if (name == "--help" || name == "-h" || name == "help") {
    if (bAlone) {
      PrintHelp(stdout);
      return kExitOk;
    }
    // "basetool help pipe" is "basetool pipe --help".
    for (const CCommand& c : Commands()) {
      if (iArg + 2 == argc && argv[iArg + 1] == std::string(c.pszName)) return c.pMain({"--help"});
    }
    return UsageError("", "'" + name + "' takes at most the name of a command");
  }
  if (name == "--version") {
    if (!bAlone) return UsageError("", "'--version' takes no arguments");
    std::printf("basetool, Base library %s\n", Base::BaseLibVersion());
    return kExitOk;
  }
  for (const CCommand& c : Commands()) {
    if (name == c.pszName) return c.pMain(std::vector<std::string>(argv + iArg + 1, argv + argc));
  }
  if (name[0] == '-') return UsageError("", "unknown option '" + name + "'");
  return UsageError("", "unknown command '" + name + "'");
}

}  // namespace

int RegisterCommand(const CCommand& command) {
  Registry().push_back(command);
  return 1;
}

const std::vector<CCommand>& Commands() { return Registry(); }

bool LogLevelChosen() { return g_bLogLevelChosen; }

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
  Base::platform::UseBinaryStandardStreams();
  const int iExit = basetool::CheckedExit(basetool::Dispatch(argc, argv));
  basetool::EndIfInterrupted();
  return iExit;
}

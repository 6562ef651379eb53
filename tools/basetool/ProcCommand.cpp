// basetool proc list|kill: processes by name or id.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/ProcessUtil.h"
#include "Base/StringUtil.h"
#include "tools/basetool/Command.h"

namespace {

const char kUsage[] =
    "usage: basetool proc list [NAME]\n"
    "       basetool proc kill NAME|PID [--code N]\n"
    "\n"
    "list: every process (or those whose executable is NAME, case ignored): id and name.\n"
    "kill: ends the process PID, or every process named NAME (case ignored) except basetool\n"
    "      itself, and waits for each to end. On Windows the process ends with exit code N\n"
    "      (default 0). On Linux it ends with SIGKILL (status 137 to its parent): Linux cannot\n"
    "      give another process a chosen exit code, so --code N is accepted and ignored there.\n"
    "\n"
    "Exit codes: 0 every process was ended, 1 no such process or one could not be ended,\n"
    "2 bad input.\n";

// Keeps every process but this one: "proc kill basetool" ends the others and reports.
class CNotSelf : public Base::ProcessUtil::CProcessFilter {
 public:
  CNotSelf() : m_iSelf(Base::CProcess::Current().Pid()) {}
  bool Includes(const PROCESSENTRY32W& entry) const override {
    return entry.th32ProcessID != m_iSelf;
  }

 private:
  unsigned long m_iSelf;
};

bool ParseNumber(const std::string& s, long* pValue) {
  if (s.empty()) return false;
  char* pEnd = nullptr;
  *pValue = std::strtol(s.c_str(), &pEnd, 10);
  return *pEnd == '\0';
}

int List(const std::vector<std::string>& args) {
  if (args.size() > 2) return basetool::UsageError("proc", "list takes at most one NAME");
  std::unique_ptr<Base::ProcessUtil::CProcessIterator> it;
  if (args.size() == 2) {
    it = std::make_unique<Base::ProcessUtil::CNamedProcessIterator>(args[1], nullptr);
  } else {
    it = std::make_unique<Base::ProcessUtil::CProcessIterator>(nullptr);
  }
  std::printf("%8s  %s\n", "pid", "name");
  int iCount = 0;
  while (const PROCESSENTRY32W* pEntry = it->NextProcessEntry()) {
    const std::string name = Base::WideToUTF8(std::wstring(pEntry->szExeFile));
    std::printf("%8u  %s\n", static_cast<unsigned>(pEntry->th32ProcessID), name.c_str());
    ++iCount;
  }
  if (args.size() == 2 && iCount == 0) {
    std::fprintf(stderr, "basetool proc: no process named '%s'\n", args[1].c_str());
    return basetool::kExitFailure;
  }
  return basetool::kExitOk;
}

int KillById(long iPid, int iCode) {
  if (iPid <= 0) return basetool::UsageError("proc", "PID must be positive");
  const unsigned long iId = static_cast<unsigned long>(iPid);
  if (Base::ProcessUtil::KillProcessById(iId, iCode, true)) {
    std::printf("ended process %ld\n", iPid);
    return basetool::kExitOk;
  }
  if (!Base::ProcessUtil::IsAliveProcessId(iId)) {
    std::fprintf(stderr, "basetool proc: no process with id %ld\n", iPid);
  } else {
    std::fprintf(stderr, "basetool proc: process %ld could not be ended (not permitted?)\n", iPid);
  }
  return basetool::kExitFailure;
}

int KillByName(const std::string& name, int iCode) {
  const CNotSelf notSelf;
  size_t iMatching = 0;
  Base::ProcessUtil::CNamedProcessIterator it(name, &notSelf);
  while (it.NextProcessEntry() != nullptr) ++iMatching;
  if (iMatching == 0) {
    std::fprintf(stderr, "basetool proc: no process named '%s'\n", name.c_str());
    return basetool::kExitFailure;
  }
  if (!Base::ProcessUtil::KillProcesses(name, iCode, &notSelf)) {
    std::fprintf(stderr, "basetool proc: some processes named '%s' could not be ended\n",
                 name.c_str());
    return basetool::kExitFailure;
  }
  std::printf("ended %zu process%s named '%s'\n", iMatching, iMatching == 1 ? "" : "es",
              name.c_str());
  return basetool::kExitOk;
}

int Kill(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 4) {
    return basetool::UsageError("proc", "kill takes NAME|PID [--code N]");
  }
  long iCode = 0;  // given to the process where the system allows it: see the usage text
  if (args.size() == 4 && (args[2] != "--code" || !ParseNumber(args[3], &iCode) ||
                           iCode < INT_MIN || iCode > INT_MAX)) {
    return basetool::UsageError("proc", "--code takes a number");
  }
  long iPid = 0;
  if (ParseNumber(args[1], &iPid)) return KillById(iPid, static_cast<int>(iCode));
  return KillByName(args[1], static_cast<int>(iCode));
}

int ProcMain(const std::vector<std::string>& args) {
  if (basetool::WantsHelp(args)) {
    std::printf("%s", kUsage);
    return basetool::kExitOk;
  }
  if (args.empty()) return basetool::UsageError("proc", "missing subcommand");
  if (args[0] == "list") return List(args);
  if (args[0] == "kill") return Kill(args);
  return basetool::UsageError("proc", "unknown subcommand '" + args[0] + "'");
}

}  // namespace

BASETOOL_COMMAND(Proc, "proc", "list processes or end them by name or id", &ProcMain);

// basetool guid [COUNT]: new GUIDs, one a line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/GuidUtil.h"
#include "tools/basetool/Command.h"

namespace {

int GuidMain(const std::vector<std::string>& args) {
  if (basetool::WantsHelp(args)) {
    std::printf(
        "usage: basetool guid [COUNT]\n\nPrints COUNT (default 1, at most 10000) new "
        "GUIDs as 32 upper-case hexadecimal digits.\n");
    return basetool::kExitOk;
  }
  long iCount = 1;
  if (args.size() == 1) {
    char* pEnd = nullptr;
    iCount = std::strtol(args[0].c_str(), &pEnd, 10);
    if (*pEnd != '\0' || iCount < 1 || iCount > 10000) {
      return basetool::UsageError("guid", "COUNT is 1 to 10000");
    }
  } else if (args.size() > 1) {
    return basetool::UsageError("guid", "too many arguments");
  }
  for (long i = 0; i < iCount; ++i) {
    const std::string guid = Base::GuidUtil::CreateGuid();
    if (guid.size() != 32) {
      std::fprintf(stderr, "basetool guid: the system gave no GUID\n");
      return basetool::kExitFailure;
    }
    std::printf("%s\n", guid.c_str());
  }
  return basetool::kExitOk;
}

}  // namespace

BASETOOL_COMMAND(Guid, "guid", "print new GUIDs", &GuidMain);

#include "Base/FileUtil.h"
#include <cstdint>

#include "platform/ModulePath.h"

namespace Base {
namespace {

// Cuts strPath before its last separator; false (strPath unchanged) when it holds none.
bool CutLastComponent(std::string& strPath) {
  const size_t iSeparator = strPath.find_last_of("/\\");
  if (iSeparator == std::string::npos) return false;
  strPath.erase(iSeparator);
  return true;
}

}  // namespace

std::string GetclippingPath(std::string path, int levels) {
  for (; levels >= 1; --levels) {
    if (!CutLastComponent(path)) break;
  }
  return path;
}

std::string GetLibraryPath(std::string name, int levels) {
  const std::string strModule =
      name.empty() ? platform::GetExecutablePath() : platform::FindLoadedModulePath(name);
  if (strModule.empty()) return std::string();
  // levels + 1 cuts, computed without overflowing for the largest levels.
  const int iCuts = levels < 0 ? 0 : (levels == INT32_MAX ? levels : levels + 1);
  return GetclippingPath(strModule, iCuts);
}

}  // namespace Base

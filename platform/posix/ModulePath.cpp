#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cstring>
#include <memory>

#include "platform/tilo.h"

namespace Base::platform {
namespace {

std::string FileNameOf(const std::string& strPath) {
  const size_t iSlash = strPath.rfind('/');
  return iSlash == std::string::npos ? strPath : strPath.substr(iSlash + 1);
}

// The loader keeps the name a module was opened with; a relative one is made absolute so the
// result does not depend on the current directory.
std::string Absolute(const char* pszPath) {
  if (pszPath == nullptr || *pszPath == '\0') return std::string();
  if (*pszPath == '/') return pszPath;
  std::unique_ptr<char, decltype(&::free)> pReal(::realpath(pszPath, nullptr), &::free);
  return pReal ? std::string(pReal.get()) : std::string(pszPath);
}

bool NameMatches(const std::string& strWanted, const std::string& strPath) {
  if (strWanted == strPath) return true;
  const std::string strFile = FileNameOf(strPath);
  if (strWanted == strFile) return true;
  // "libX.so" also names "libX.so.4.0.0.0": the development name of a versioned library.
  const size_t iLen = strWanted.size();
  return iLen > 3 && strWanted.compare(iLen - 3, 3, ".so") == 0 && strFile.size() > iLen &&
         strFile.compare(0, iLen, strWanted) == 0 && strFile[iLen] == '.';
}

struct CFindByName {
  const std::string* pWanted;
  std::string strFound;
};

int VisitModule(dl_phdr_info* pInfo, size_t, void* pData) {
  auto* pFind = static_cast<CFindByName*>(pData);
  if (pInfo->dlpi_name == nullptr || pInfo->dlpi_name[0] == '\0') return 0;
  const std::string strPath = Absolute(pInfo->dlpi_name);
  if (!NameMatches(*pFind->pWanted, strPath)) return 0;
  pFind->strFound = strPath;
  return 1;
}

void OwnModuleAnchor() {}

}  // namespace

std::string GetExecutablePath() {
  char szPath[4096];
  if (TILO_GetCurExePath(szPath, sizeof(szPath)) != 0) return std::string();
  return szPath;
}

std::string GetOwnModulePath() {
  Dl_info info;
  std::memset(&info, 0, sizeof(info));
  if (::dladdr(reinterpret_cast<void*>(&OwnModuleAnchor), &info) == 0) return std::string();
  // The main program's base address: code linked into the executable reports the name it was
  // started with, which need not be a path at all.
  void* pMain = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  const link_map* pMainMap = nullptr;
  if (pMain != nullptr) {
    ::dlinfo(pMain, RTLD_DI_LINKMAP, &pMainMap);
    ::dlclose(pMain);
  }
  Dl_info mainInfo;
  std::memset(&mainInfo, 0, sizeof(mainInfo));
  const bool bInMain = pMainMap != nullptr && pMainMap->l_ld != nullptr &&
                       ::dladdr(pMainMap->l_ld, &mainInfo) != 0 &&
                       mainInfo.dli_fbase == info.dli_fbase;
  if (bInMain || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return GetExecutablePath();
  }
  return Absolute(info.dli_fname);
}

std::string FindLoadedModulePath(const std::string& strName) {
  if (strName.empty()) return std::string();
  const std::string strExe = GetExecutablePath();
  if (!strExe.empty() && NameMatches(strName, strExe)) return strExe;
  CFindByName find{&strName, std::string()};
  ::dl_iterate_phdr(&VisitModule, &find);
  return find.strFound;
}

}  // namespace Base::platform

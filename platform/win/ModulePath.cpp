#include <windows.h>

#include <string>

#include "platform/ModulePath.h"

namespace Base::platform {

namespace {

// The file of a module handle (null: the executable); empty when it cannot be read.
std::string ModuleFileName(HMODULE hModule) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD dwLength =
        ::GetModuleFileNameA(hModule, path.data(), static_cast<DWORD>(path.size()));
    if (dwLength == 0) return std::string();
    if (dwLength < path.size()) {
      path.resize(dwLength);
      return path;
    }
    if (path.size() >= 32768) return std::string();
    path.resize(path.size() * 2);
  }
}

void OwnModuleAnchor() {}

}  // namespace

std::string GetExecutablePath() { return ModuleFileName(nullptr); }

std::string GetOwnModulePath() {
  HMODULE hModule = nullptr;
  if (!::GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnModuleAnchor), &hModule)) {
    return std::string();
  }
  return ModuleFileName(hModule);
}

// The loader itself matches a full path or a file name (without case, ".dll" assumed when the
// name has no extension) against the modules it has loaded, the executable included.
std::string FindLoadedModulePath(const std::string& strName) {
  if (strName.empty()) return std::string();
  HMODULE hModule = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, strName.c_str(),
                            &hModule)) {
    return std::string();
  }
  return ModuleFileName(hModule);
}

}  // namespace Base::platform

#include <windows.h>

#include <string>

#include "platform/PathSeparator.h"

namespace Base::platform {

char PathSeparator() { return '\\'; }

void MakeDirectoryUtf8(const std::string& path) {
  const int iUnits = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (iUnits <= 0) return;
  std::wstring wide(static_cast<size_t>(iUnits), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), iUnits);
  ::CreateDirectoryW(wide.c_str(), nullptr);
}

bool IsForeignDrivePath(const std::string& /*path*/) { return false; }

}  // namespace Base::platform

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ModuleVersion.h"

namespace Base::platform {

namespace {

// Each query below that fails stores the system's code in *pError at once, before any other
// call can change it, so that the record ends with the code of the latest failure.

// "%d.%d.%d.%d" of the fixed block's file version; empty when the block cannot be had.
std::string FileVersionOf(const void* pBlock, unsigned long* pError) {
  void* pData = nullptr;
  UINT iLength = 0;
  if (!::VerQueryValueW(pBlock, L"\\", &pData, &iLength)) {
    *pError = ::GetLastError();
    return std::string();
  }
  // A resource whose fixed block is shorter than the record has no version to show, though the
  // query itself succeeded.
  if (pData == nullptr || iLength < sizeof(VS_FIXEDFILEINFO)) return std::string();
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, pData, sizeof(info));
  char szVersion[32];
  std::snprintf(szVersion, sizeof(szVersion), "%d.%d.%d.%d", HIWORD(info.dwFileVersionMS),
                LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                LOWORD(info.dwFileVersionLS));
  return szVersion;
}

// "\StringFileInfo\040904b0\": where the strings of the first language the translation table
// lists are found. Empty when there is no table (the names are then looked up as they stand,
// which finds nothing) or when it lists no language.
std::string StringPrefixOf(const void* pBlock, unsigned long* pError) {
  void* pData = nullptr;
  UINT iLength = 0;
  if (!::VerQueryValueW(pBlock, L"\\VarFileInfo\\Translation", &pData, &iLength)) {
    *pError = ::GetLastError();
    return std::string();
  }
  WORD aFirst[2];  // language, code page
  if (pData == nullptr || iLength < sizeof(aFirst)) return std::string();
  std::memcpy(aFirst, pData, sizeof(aFirst));
  char szPrefix[32];
  std::snprintf(szPrefix, sizeof(szPrefix), "\\StringFileInfo\\%04x%04x\\", aFirst[0], aFirst[1]);
  return szPrefix;
}

// The string strPrefix + pszName in the ANSI code page, up to its first NUL within the length
// the system reports (which counts the terminator where the resource stored one); empty when
// it cannot be found.
std::string StringOf(const void* pBlock, const std::string& strPrefix, const char* pszName,
                     unsigned long* pError) {
  const std::string strKey = strPrefix + pszName;
  void* pData = nullptr;
  UINT iLength = 0;
  if (!::VerQueryValueA(pBlock, strKey.c_str(), &pData, &iLength)) {
    *pError = ::GetLastError();
    return std::string();
  }
  if (pData == nullptr) return std::string();
  const char* pszValue = static_cast<const char*>(pData);
  return std::string(pszValue, strnlen(pszValue, iLength));
}

}  // namespace

EModuleVersionRead ReadModuleVersion(const std::string& path, SModuleVersion* pVersion) {
  DWORD dwIgnored = 0;
  const DWORD dwSize = ::GetFileVersionInfoSizeA(path.c_str(), &dwIgnored);
  if (dwSize == 0) return EModuleVersionRead::kNone;
  std::vector<char> block;
  try {
    block.resize(dwSize);
  } catch (const std::bad_alloc&) {
    return EModuleVersionRead::kUnreadable;
  }
  if (!::GetFileVersionInfoA(path.c_str(), 0, dwSize, block.data())) {
    return EModuleVersionRead::kUnreadable;
  }
  SModuleVersion version;
  version.strFileVersion = FileVersionOf(block.data(), &version.iError);
  const std::string strPrefix = StringPrefixOf(block.data(), &version.iError);
  version.strProductName = StringOf(block.data(), strPrefix, "ProductName", &version.iError);
  version.strFileDescription =
      StringOf(block.data(), strPrefix, "FileDescription", &version.iError);
  *pVersion = std::move(version);
  return EModuleVersionRead::kRead;
}

}  // namespace Base::platform

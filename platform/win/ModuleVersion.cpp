#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ModuleVersion.h"

namespace Base::platform {

namespace {

// The value of one string of the resource's first language block; false when it is missing.
bool QueryString(const std::vector<char>& block, const std::string& strLanguage,
                 const char* pszName, std::string* pValue) {
  const std::string strKey = "\\StringFileInfo\\" + strLanguage + "\\" + pszName;
  void* pData = nullptr;
  UINT iLength = 0;
  if (!::VerQueryValueA(block.data(), strKey.c_str(), &pData, &iLength) || pData == nullptr) {
    return false;
  }
  // The length counts characters, the terminator included where the resource stored one.
  const char* pszValue = static_cast<const char*>(pData);
  pValue->assign(pszValue, strnlen(pszValue, iLength));
  return true;
}

// "040904b0": the language and code page of the first translation the resource lists.
std::string FirstLanguage(const std::vector<char>& block) {
  struct STranslation {
    WORD wLanguage;
    WORD wCodePage;
  };
  void* pData = nullptr;
  UINT iLength = 0;
  if (!::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &pData, &iLength) ||
      iLength < sizeof(STranslation)) {
    return "040904b0";
  }
  const auto* pFirst = static_cast<const STranslation*>(pData);
  char szLanguage[9];
  std::snprintf(szLanguage, sizeof(szLanguage), "%04x%04x", pFirst->wLanguage, pFirst->wCodePage);
  return szLanguage;
}

}  // namespace

bool ReadModuleVersionTexts(const std::string& path, std::vector<std::string>* pTexts) {
  HMODULE hModule = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &hModule)) {
    return false;
  }
  DWORD dwIgnored = 0;
  const DWORD dwSize = ::GetFileVersionInfoSizeA(path.c_str(), &dwIgnored);
  if (dwSize == 0) return false;
  std::vector<char> block(dwSize);
  if (!::GetFileVersionInfoA(path.c_str(), 0, dwSize, block.data())) return false;
  const std::string strLanguage = FirstLanguage(block);
  std::vector<std::string> texts;
  for (const char* pszName : {"FileVersion", "ProductName", "FileDescription"}) {
    std::string value;
    if (!QueryString(block, strLanguage, pszName, &value)) break;
    texts.push_back(value);
  }
  if (texts.empty()) return false;
  pTexts->swap(texts);
  return true;
}

}  // namespace Base::platform

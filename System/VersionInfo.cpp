#include <string>
#include <vector>

#include "Base/FileUtil.h"
#include "Base/VersionUtil.h"
#include "platform/ModuleVersion.h"
#include "platform/PathSeparator.h"
#include "platform/tilo.h"

namespace Base {

namespace {

constexpr size_t kOutSize = 100;
constexpr size_t kVersionSize = 20;
constexpr size_t kTextSize = 50;
// What the system reports when a version resource lacks a value.
constexpr unsigned long kResourceTypeNotFound = 1813;

char s_szVersion[] = BASE_LIB_VERSION_TEXT;

// The text at index, cut to fit a buffer of iSize bytes with its NUL; empty when missing.
std::string TextAt(const std::vector<std::string>& texts, size_t iIndex, size_t iSize) {
  if (iIndex >= texts.size()) return std::string();
  return texts[iIndex].substr(0, iSize - 1);
}

}  // namespace

unsigned long GetVersionInfo(std::string name, char* out) {
  const std::string file = platform::JoinPath(GetLibraryPath(name, 0), name);
  std::vector<std::string> texts;
  if (!platform::ReadModuleVersionTexts(file, &texts)) return 0;
  if (out == nullptr) return static_cast<unsigned long>(-1);
  const std::string version = TextAt(texts, 0, kVersionSize);
  const std::string product = TextAt(texts, 1, kTextSize);
  const std::string description = TextAt(texts, 2, kTextSize);
  TILO_Sprintf_s(out, kOutSize, "%s_%s", version.c_str(), product.c_str());
  const std::string first(out);
  TILO_Sprintf_s(out, kOutSize, "%s_%s", first.c_str(), description.c_str());
  return texts.size() >= 3 ? 0 : kResourceTypeNotFound;
}

char* BaseLibVersion() { return s_szVersion; }

}  // namespace Base

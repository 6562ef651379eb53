#include <string>

#include "Base/FileUtil.h"
#include "Base/VersionUtil.h"
#include "platform/ModuleVersion.h"
#include "platform/PathSeparator.h"
#include "platform/tilo.h"

namespace Base {

namespace {

// The sizes of the texts the result is built from, each with its NUL.
constexpr size_t kOutSize = 100;
constexpr size_t kVersionSize = 20;
constexpr size_t kTextSize = 50;

char s_szVersion[] = BASE_LIB_VERSION_TEXT;

// text as a record of iSize bytes keeps it.
std::string Fitted(const std::string& text, size_t iSize) { return text.substr(0, iSize - 1); }

}  // namespace

unsigned long GetVersionInfo(std::string name, char* out) {
  // A name that is not loaded leaves the directory empty: the file is then "\" and the name.
  const std::string file = platform::JoinPath(GetLibraryPath(name, 0), name);
  platform::SModuleVersion version;
  const platform::EModuleVersionRead eRead = platform::ReadModuleVersion(file, &version);
  if (eRead == platform::EModuleVersionRead::kNone) return 0;
  if (eRead == platform::EModuleVersionRead::kUnreadable) return static_cast<unsigned long>(-1);
  if (out == nullptr) return static_cast<unsigned long>(-1);
  const std::string strVersion = Fitted(version.strFileVersion, kVersionSize);
  const std::string strProduct = Fitted(version.strProductName, kTextSize);
  const std::string strDescription = Fitted(version.strFileDescription, kTextSize);
  TILO_Sprintf_s(out, kOutSize, "%s_%s", strVersion.c_str(), strProduct.c_str());
  // The second step extends out as it stands, already cut to its size.
  const std::string strFirst(out);
  TILO_Sprintf_s(out, kOutSize, "%s_%s", strFirst.c_str(), strDescription.c_str());
  return version.iError;
}

char* BaseLibVersion() { return s_szVersion; }

}  // namespace Base

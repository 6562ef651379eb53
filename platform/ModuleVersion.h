// Version information of loaded modules: three texts, the file version, the product name and the
// file description. A Windows module carries them in its version resource (VERSIONINFO), an ELF
// module in a version note (platform/posix/VersionNote.h). This library carries its own.
#pragma once

// What this library's own version information says; the version text is also BaseLibVersion().
#define BASE_LIB_VERSION_TEXT "4.0.0.0"
#define BASE_LIB_VERSION_NUMBERS 4, 0, 0, 0
#define BASE_LIB_PRODUCT_NAME "Base"
#define BASE_LIB_FILE_DESCRIPTION "General services for media and playback modules"

#ifndef RC_INVOKED
#include <string>
#include <vector>

namespace Base::platform {

// The version texts of the loaded module (or executable) whose file is path, in the order
// above, as many as it carries from the first on. False, *pTexts untouched, when no loaded module
// is that file or it carries no version information. Nothing is loaded. Safe from any thread.
bool ReadModuleVersionTexts(const std::string& path, std::vector<std::string>* pTexts);

}  // namespace Base::platform
#endif

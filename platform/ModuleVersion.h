// Version information of module files: the file version, the product name and the file
// description. A Windows module carries them in its version resource (VERSIONINFO), read from
// the file as the system's version functions read it; an ELF module in a version note
// (platform/posix/VersionNote.h), read from the loaded module. This library carries its own.
#pragma once

#include "Base/Version.h"

// What this library's own version information says; the version text is also BaseLibVersion().
#define BASE_LIB_VERSION_TEXT BASE_VERSION_STRING
#define BASE_LIB_VERSION_NUMBERS \
  BASE_VERSION_MAJOR, BASE_VERSION_MINOR, BASE_VERSION_PATCH, BASE_VERSION_TWEAK
#define BASE_LIB_PRODUCT_NAME "Base"
#define BASE_LIB_FILE_DESCRIPTION "General services for media and playback modules"

#ifndef RC_INVOKED
#include <string>

namespace Base::platform {

// The three texts as the module's version information gives them, each empty when its value
// could not be found, and what the system said about the latest value that could not be found.
struct SModuleVersion {
  // Windows: "%d.%d.%d.%d" of the fixed block's file version (the four 16-bit parts, most
  // significant first), not the "FileVersion" string. ELF: the note's first text.
  std::string strFileVersion;
  // Windows: the strings of the first language the translation table lists, up to their first
  // NUL within the length the system reports.
  std::string strProductName;
  std::string strFileDescription;
  // 0 when every value was found; else the system's last-error code taken right after the
  // latest query that failed (Windows; a missing translation table counts, and the names are then
  // looked up without a language, which fails too), or 1813 ("the specified resource type cannot
  // be found") for a text the ELF note lacks.
  unsigned long iError = 0;
};

enum class EModuleVersionRead {
  kNone,        // the file carries no version information (or is no file, or no loaded module)
  kUnreadable,  // it carries some, but no memory could be had for it or it could not be read
  kRead,        // the record is filled
};

// Reads the version information of the module file at path into *pVersion, which is written
// only for kRead. Windows: GetFileVersionInfoSizeA and GetFileVersionInfoA on path (any file,
// loaded or not; nothing is executed), then the queries of the fixed block, the translation table
// and the two strings, in that order. ELF: the note of the loaded module (or executable) whose
// file is path; nothing is loaded. Safe from any thread.
EModuleVersionRead ReadModuleVersion(const std::string& path, SModuleVersion* pVersion);

}  // namespace Base::platform
#endif

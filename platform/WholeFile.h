// Whole-file reads and crash-safe replacement of small files (settings files). Exported for
// the library's command-line front end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Base/Portability.h"

namespace Base::platform {

// Reads the whole regular file at strPath into strBytes. False (strBytes empty) when the path
// cannot be opened or read.
BASE_API bool ReadWholeFile(const std::string& strPath, std::string& strBytes);

// Replaces the file at strPath with strBytes so that a reader sees either the old or the new
// content, never a part: the bytes go to a temporary file in the same directory, are flushed
// to the disk and put in the old file's place. An existing file keeps its access rules (on
// POSIX systems its permission bits and, where the rights allow, its owner; on Windows its
// attributes and access list); a new one gets the rules any new file of the process gets
// there (POSIX: 0666 less the umask; Windows: what the folder passes on). A symbolic link is
// followed: the file it names is replaced and the link stays.
// Where the directory refuses the temporary file (or the rename) but the existing file is
// writable, the file is rewritten in place instead: then a reader that takes no lock of the
// caller's may see a part. False when the content could not be written either way; the old
// file is then untouched (unless an in-place rewrite failed part way) and no temporary file is
// left behind.
BASE_API bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes);

// ReplaceFileAtomically for content that arrives in pieces: Open creates the temporary file
// beside strPath, Write appends, Commit flushes it to the disk and renames it over strPath. Until
// Commit succeeds strPath is untouched (or stays missing); an object destroyed before that, or
// a failed step, removes the temporary file. Every false result leaves the reason in errno (the
// POSIX code that comes nearest to the system's own), and
// after one the object fails every further call. One thread at a time.
class BASE_API CAtomicFileWriter {
 public:
  CAtomicFileWriter();
  ~CAtomicFileWriter();
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

  // Access rules as ReplaceFileAtomically gives them (no in-place fallback here). False when
  // the temporary file cannot be created, or when the object was opened before.
  bool Open(const std::string& strPath);
  bool Write(const char* pData, size_t iLength);
  bool Commit();

 private:
  struct CState;
  std::unique_ptr<CState> m_pState;
};

}  // namespace Base::platform

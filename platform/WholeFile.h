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
bool ReadWholeFile(const std::string& strPath, std::string& strBytes);

// Replaces the file at strPath with strBytes so that a reader sees either the old or the new
// content, never a part: the bytes go to a temporary file in the same directory, are flushed
// to the disk and put in the old file's place. An existing file keeps its access rules (on
// POSIX systems its permission bits and, where the rights allow, its owner; on Windows its
// attributes and access list); a new one gets the rules any new file of the process gets
// there (POSIX: 0666 less the umask; Windows: what the folder passes on). A symbolic link is
// followed: the file it names is replaced and the link stays.
// Where the replace is refused (the errno values EACCES, on POSIX systems also EPERM, on Windows
// also EBUSY: see CAtomicFileWriter) but the old file is in place and writable, the file is
// rewritten in place instead: this is not atomic, and a reader that takes no lock of the
// caller's may see a part. False, with the reason in errno, when the content could not be
// written either way; the old file is then untouched (unless an in-place rewrite failed part
// way) and no temporary file is left behind, except one that another program holds open and
// the one case CAtomicFileWriter names under EIO.
bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes);

// Puts back the file at strPath when a replace of it was cut short: on Windows the replace moves
// the old file to "<name>.bak.*" and then the new one to the name, so a process ended between
// the two leaves the name missing and the old content whole beside it. The newest such content
// takes the name again (never over a file that took it meanwhile). True when it did; false when
// the file exists, nothing was left to restore or the move failed. On POSIX systems the replace
// is a single rename and this is always false.
bool RestoreInterruptedReplace(const std::string& strPath);

// ReplaceFileAtomically for content that arrives in pieces: Open creates the temporary file
// beside strPath, Write appends, Commit flushes it to the disk and renames it over strPath. Until
// Commit succeeds strPath is untouched (or stays missing); an object destroyed before that, or
// a failed step, removes the temporary file. After one false result the object fails every
// further call. One thread at a time.
//
// On POSIX systems a process killed before its commit leaves nothing behind where the file
// system offers unnamed files (Linux: the temporary file gets its name only at the commit);
// elsewhere it leaves its temporary file, which the next successful commit beside it removes
// (a live writer's stays: it holds a lock on it from its creation to its rename; an empty one
// stays for a minute, as its writer may not have taken the lock yet).
//
// On Windows Commit moves an existing file to a backup name of its own beside it
// ("<name>.bak.<random>") while ReplaceFileA puts the new one in its place, and removes the
// backup once the new content holds the name. Whatever the replace reports, Commit then settles
// the files so that the old or the new content holds the name: it finishes a move the system
// left half done (true), or puts the old file back (false). Only when neither can take the name
// (it is taken meanwhile, or the system refuses both moves) do both stay beside it (EIO).
//
// Every false result leaves the reason in errno, for what the caller can do:
//   EACCES        no right to create the temporary file in the folder or to replace the file
//                 (POSIX: also EPERM, a sticky folder; Windows: a read-only file among them).
//   EBUSY         Windows: the file (or the new copy) is in use by another program that does
//                 not share its deletion, or the system could not move the new file in
//                 (ReplaceFileA's 1175 to 1177, sharing and lock violations); the old content
//                 is in place, a later try may succeed. POSIX: the path is a mount point.
//   ENOENT        the folder does not exist.
//   ENOSPC        the disk is full (POSIX: also EDQUOT, the quota).
//   EROFS         the volume is read-only.
//   EISDIR        strPath names a folder.
//   ENAMETOOLONG  the path (with the temporary file's suffix) is too long.
//   EINVAL        an empty path, a name the system refuses (Windows), or Open on an object
//                 opened before; EBADF: Write or Commit without an open temporary file.
//   EIO           any other failure. On Windows also the case above where neither content
//                 could take the name: the old content then lies under "<name>.bak.*" and the
//                 new under "<name>.tmp.*", and neither is deleted.
class CAtomicFileWriter {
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

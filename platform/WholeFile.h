// Whole-file reads and crash-safe replacement of small files (settings files). Exported for
// the library's command-line front end.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base::platform {

// Reads the whole regular file at strPath into strBytes. False (strBytes empty) when the path
// cannot be opened or read.
BASE_API bool ReadWholeFile(const std::string& strPath, std::string& strBytes);

// Replaces the file at strPath with strBytes so that a reader sees either the old or the new
// content, never a part: the bytes go to a temporary file in the same directory, are flushed
// to the disk and renamed over the old file. An existing file keeps its permission bits and
// (where the rights allow) its owner; a new one gets iNewMode less the process's umask, as any
// new file does. A symbolic link is followed: the file it names is replaced and the link stays.
// Where the directory refuses the temporary file (or the rename) but the existing file is
// writable, the file is rewritten in place instead: then a reader that takes no lock of the
// caller's may see a part. False when the content could not be written by either way; the old
// file is then untouched (unless an in-place rewrite failed part way) and no temporary file is
// left behind.
BASE_API bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                                    unsigned int iNewMode);

}  // namespace Base::platform

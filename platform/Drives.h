// Drives: the roots the system's file systems are reached by, their kinds and space, and
// network shares connected under a local name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Base::platform {

// Drive kinds, numbered as the system's drive-type codes.
enum EDriveKind : unsigned int {
  kDriveUnknown = 0,  // a kind the system cannot tell (on POSIX systems: a pseudo file system)
  kDriveNoRoot = 1,   // no drive root
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,   // a network file system
  kDriveOptical = 5,  // an optical disc or its file system
  kDriveRamDisk = 6,  // memory-backed
};

// The roots of the drives, in the system's order and spelling ("C:\" on Windows; on POSIX
// systems the mount points of real file systems, "/" among them). False when they cannot be
// listed.
bool ListDriveRoots(std::vector<std::string>* pRoots);

// The kind of the drive whose root is pszRoot, as the system tells it (on POSIX systems a
// trailing "/" is ignored); null asks for the drive of the current directory. kDriveNoRoot when
// pszRoot is no drive root.
EDriveKind DriveKindAt(const char* pszRoot);

// Size and free space of the file system holding path, in bytes; pAvail is the part the caller
// may use. False when path cannot be examined; outputs untouched then.
bool FileSystemSpace(const char* pszPath, uint64_t* pTotal, uint64_t* pAvail);

// Connects the network share remote (named as the system names shares: "\\host\share" on
// Windows, "//host/share" elsewhere) under the local name, with the given user and password
// (either may be null). The system's result code, 0 on success. The password is never written
// to a log, a command line or a file others may read.
int ConnectShare(const std::string& remote, const char* pszLocal, const char* pszUser,
                 const char* pszPassword);

// Cancels the connection name (a local name or a remote name), even with files open on it
// when bForce. True on success.
bool CancelShareConnection(const char* pszName, bool bForce);

}  // namespace Base::platform

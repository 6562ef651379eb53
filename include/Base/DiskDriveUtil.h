// Drives: the roots of the file systems, their free space and kind, and network shares.
//
// On Windows these are the logical drives ("C:\", "D:\", ...) and the network provider's
// connections, through GetLogicalDriveStringsA, GetDiskFreeSpaceExA, GetDriveTypeA and WNet. On
// Linux a drive is the mount point of a real file system (/proc/self/mounts) and shares are
// mounted with mount.cifs.
#pragma once

#include "Base/Portability.h"

namespace Base {
namespace DiskDriveUtil {

// Fills buffer (of size bytes) with the root of every drive, each NUL-terminated, the list ended
// by an empty string, with every "\" turned into "/": "C:/\0D:/\0\0" on Windows, the mount points
// of real file systems on Linux (disks, network shares, optical discs, RAM disks; not proc,
// sysfs and the like: "/\0/home\0\0"). 0 on success; -1 when the drives cannot be listed, none
// is found, buffer is null or the list does not fit, leaving buffer untouched.
BASE_API int GetLocalDriveString(unsigned int size, char* buffer);

// Total bytes of the file system holding path into *total, and the free bytes available to the
// caller (its quota on Windows, what an unprivileged user may use on Linux) into *avail. 0 on
// success; -1 when a pointer is null or path cannot be examined, outputs untouched.
BASE_API int GetLocalDriveSpace(const char* path, U_LARGE_PART* total, U_LARGE_PART* avail);

// The kind of the drive whose root is root (null: the drive of the current directory): 0
// unknown, 1 root is no drive root, 2 removable, 3 fixed, 4 remote, 5 optical, 6 RAM disk. On
// Windows GetDriveTypeA's code unchanged ("C:\"; a root needs its trailing separator). On Linux
// root is a mount point, a trailing "/" ignored, and 0 names a pseudo file system.
BASE_API unsigned int GetLocalDriveType(const char* root);

// Connects the share of host under the local name local, as user with password (either may be
// null). The remote name and a line feed are written to standard error, never the credentials.
// Returns -1 when host is null, else the system's result code, 0 on success. The first argument
// is not used.
// - Windows: the remote name is "\\host\share" (an absent share counts as empty), connected with
//   WNetAddConnection2A and CONNECT_UPDATE_PROFILE; a result of 1219 (credentials that conflict
//   with an existing session to the server) is retried once without user and password, so that
//   session's are used. A remote name beyond 511 characters gives 67 (bad network name).
// - Linux: the share "//host/share" is mounted on the directory local by the helper mount.cifs,
//   taken from the system folders (/usr/sbin, /sbin, /usr/bin, /bin, in that order), never from
//   the caller's PATH; it inherits no descriptor beyond 0, 1 and 2, and gets the user and
//   password through its environment only (never its command line, never a log). The call
//   blocks until the helper ends (it runs in its own session, so it never prompts) and returns
//   its exit code; 127 when no mount.cifs is found; 1 (a usage error) when local is null or
//   empty or the remote name exceeds 511 characters.
BASE_API int MapNetworkDriveToLocal(int, const char* host, const char* share, const char* local,
                                    const char* user, const char* password);

// Cancels the connection name (a local name such as "Z:" or a mount point, or a remote name),
// even while files are open on it when force is nonzero. 0 on success, -1 on failure. On
// Windows WNetCancelConnectionA(name, force); on Linux umount, taken from the system folders as
// mount.cifs is, force making it a lazy unmount.
BASE_API int MapCancelLocalTarget(const char* name, int force);

}  // namespace DiskDriveUtil
}  // namespace Base

// Drives: the mounted file systems, their free space and kind, and network shares.
#pragma once

#include "Base/Portability.h"

namespace Base {
namespace DiskDriveUtil {

// Fills buffer (of size bytes) with the mount point of every real file system (disks, network
// shares, optical discs, RAM disks; not proc, sysfs and the like), each NUL-terminated, the list
// ended by an empty string ("/\0/home\0\0"); "\" in the list becomes "/". 0 on success; -1 when
// the mounts cannot be read, none is found, buffer is null or the list does not fit, leaving
// buffer untouched.
BASE_API int GetLocalDriveString(unsigned int size, char* buffer);

// Total bytes of the file system holding path into *total, and the free bytes an unprivileged
// caller may use into *avail. 0 on success; -1 when a pointer is null or path cannot be
// examined, outputs untouched.
BASE_API int GetLocalDriveSpace(const char* path, U_LARGE_PART* total, U_LARGE_PART* avail);

// The kind of the drive mounted at root (a mount point; a trailing "/" is ignored; null means
// the file system holding the current directory): 0 unknown (a pseudo file system), 1 root is
// no mount point, 2 removable, 3 fixed, 4 remote, 5 optical, 6 RAM disk.
BASE_API unsigned int GetLocalDriveType(const char* root);

// Mounts the share "//host/share" on the directory local with the helper mount.cifs, as user
// with password. The helper is taken from the system folders (/usr/sbin, /sbin, /usr/bin, /bin,
// in that order), never from the caller's PATH, and inherits no descriptor beyond 0, 1 and 2.
// The remote name and a line feed are written to standard error. The user and the password
// reach the helper through its environment only: never its command line, never a log. Blocks
// until the helper ends (it runs in its own session, so it never prompts). Returns the helper's
// exit code, 0 on success; -1 when host is null; 127 when no mount.cifs is found;
// 1 (a usage error) when local is null or empty or the remote name exceeds 511 characters.
// The first argument is not used.
BASE_API int MapNetworkDriveToLocal(int, const char* host, const char* share, const char* local,
                                    const char* user, const char* password);

// Unmounts name (a mount point or a remote name "//host/share") with umount, taken from the
// system folders as mount.cifs is; force nonzero detaches it even while files are open on it (a
// lazy unmount). 0 on success, -1 on failure.
BASE_API int MapCancelLocalTarget(const char* name, int force);

}  // namespace DiskDriveUtil
}  // namespace Base

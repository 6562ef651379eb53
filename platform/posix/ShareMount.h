// Network shares mounted and unmounted by the system's helper programs, with the folders the
// helpers are taken from as an argument, so tests can run stand-ins.
#pragma once

#include <string>
#include <vector>

namespace Base::platform::posix {

// The folders the helpers are taken from: the system's own only, since a program of the same
// name earlier on the caller's PATH would receive the user and the password.
const std::vector<std::string>& SystemHelperDirs();

// Mounts remote ("//host/share") at local with mount.cifs from the first of helperDirs that
// holds it (never from PATH), in a session of its own and with none of the caller's
// descriptors beyond 0, 1 and 2. The user and password travel in the helper's environment,
// never in its arguments. The helper's exit code; 1 (a usage error) when remote holds 512 bytes
// or more or local is null or empty; 127 when no helper could be started.
int MountShare(const std::vector<std::string>& helperDirs, const std::string& remote,
               const char* pszLocal, const char* pszUser, const char* pszPassword);

// Unmounts name (a mount point or a remote name) with umount from helperDirs, detaching lazily
// (-l) when bForce. 0 on success, -1 when name is null or empty or umount fails.
int UnmountTarget(const std::vector<std::string>& helperDirs, const char* pszName, bool bForce);

}  // namespace Base::platform::posix

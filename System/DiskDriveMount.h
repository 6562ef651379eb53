// Network shares mounted and unmounted by the system's helper programs, with the folders the
// helpers are taken from as an argument, so tests can run stand-ins.
#pragma once

#include <string>
#include <vector>

namespace Base::details {

// MapNetworkDriveToLocal with mount.cifs taken from the first of helperDirs that holds it
// (never from PATH).
int MountShare(const std::vector<std::string>& helperDirs, const char* host, const char* share,
               const char* local, const char* user, const char* password);

// MapCancelLocalTarget with umount taken from the first of helperDirs that holds it.
int UnmountTarget(const std::vector<std::string>& helperDirs, const char* name, int force);

}  // namespace Base::details

/*
 * Drive queries and network share connections, each checked and reshaped here around a platform
 * call that does the work. Apart from the drive type, which is passed through as it comes, -1
 * reports a failure.
 */
#include "Base/DiskDriveUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/PathSeparator.h"
#include "platform/ProcessSpawn.h"

namespace Base {
namespace DiskDriveUtil {

// Writes the roots as NUL-ended strings with one more NUL after the last. Roots "C:\" and "D:\"
// become "C:/" and "D:/" and need 4 + 4 + 1 = 9 bytes; with a size of 8 the result is -1 and the
// buffer stays untouched.
int GetLocalDriveString(unsigned int size, char* buffer) {
  std::vector<std::string> roots;
  if (buffer == nullptr || !platform::ListDriveRoots(&roots) || roots.empty()) return -1;
  std::string list;
  for (const std::string& root : roots) {
    list += root;
    list.push_back('\0');
  }
  list.push_back('\0');
  if (list.size() > size) return -1;
  std::replace(list.begin(), list.end(), '\\', '/');
  std::memcpy(buffer, list.data(), list.size());
  return 0;
}

int GetLocalDriveSpace(const char* path, U_LARGE_PART* total, U_LARGE_PART* avail) {
  if (path == nullptr || total == nullptr || avail == nullptr) return -1;
  // Filled first, so a failed query leaves the caller's values unchanged.
  uint64_t iTotal = 0;
  uint64_t iAvail = 0;
  if (!platform::FileSystemSpace(path, &iTotal, &iAvail)) return -1;
  total->QuadPart = iTotal;
  avail->QuadPart = iAvail;
  return 0;
}

unsigned int GetLocalDriveType(const char* root) { return platform::DriveKindAt(root); }

// The remote name is the system's spelling of a share: two separators, the host, one
// separator, the share.
int MapNetworkDriveToLocal(int, const char* host, const char* share, const char* local,
                           const char* user, const char* password) {
  if (host == nullptr) return -1;
  const std::string separator(1, platform::PathSeparator());
  // A null share counts as empty, since appending a null pointer to a string is undefined.
  const std::string remote =
      separator + separator + host + separator + (share != nullptr ? share : "");
  platform::WriteStandardErrorLine(remote);
  return platform::ConnectShare(remote, local, user, password);
}

int MapCancelLocalTarget(const char* name, int force) {
  return platform::CancelShareConnection(name, force != 0) ? 0 : -1;
}

}  // namespace DiskDriveUtil
}  // namespace Base

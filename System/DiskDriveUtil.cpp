#include "Base/DiskDriveUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "System/DiskDriveMount.h"
#include "platform/MountTable.h"
#include "platform/ProcessSpawn.h"

namespace Base {
namespace DiskDriveUtil {

namespace {

using platform::EDriveKind;
using platform::SMountEntry;

constexpr size_t kRemoteNameBuffer = 512;
constexpr int kUsageError = 1;
// The mount helpers are taken from the system directories only: a program of the same name
// earlier on the caller's PATH would receive the user and the password.
const std::vector<std::string> kSystemDirs = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The entry mounted last at point: it hides the earlier ones. Null when point is no mount point.
const SMountEntry* TopMountAt(const std::vector<SMountEntry>& mounts, const std::string& point) {
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (it->strMountPoint == point) return &*it;
  }
  return nullptr;
}

// The mount point whose file system holds path: the longest mount point that prefixes it.
std::string MountPointHolding(const std::vector<SMountEntry>& mounts, const std::string& path) {
  std::string best;
  for (const SMountEntry& entry : mounts) {
    const std::string& point = entry.strMountPoint;
    const bool bPrefix = path.compare(0, point.size(), point) == 0 &&
                         (point == "/" || path.size() == point.size() || path[point.size()] == '/');
    if (bPrefix && point.size() > best.size()) best = point;
  }
  return best;
}

std::vector<std::string> DriveRoots(const std::vector<SMountEntry>& mounts) {
  std::vector<std::string> roots;
  for (const SMountEntry& entry : mounts) {
    const std::string& point = entry.strMountPoint;
    if (std::find(roots.begin(), roots.end(), point) != roots.end()) continue;
    if (platform::DriveKindOf(*TopMountAt(mounts, point)) == platform::kDriveUnknown) continue;
    if (!platform::IsDirectory(point)) continue;
    roots.push_back(point);
  }
  return roots;
}

// A target starting with "-" would be read as an option by the helpers.
std::string AsOperand(const std::string& path) { return path[0] == '-' ? "./" + path : path; }

}  // namespace

int GetLocalDriveString(unsigned int size, char* buffer) {
  std::vector<SMountEntry> mounts;
  if (buffer == nullptr || !platform::ReadMountTable(&mounts)) return -1;
  const std::vector<std::string> roots = DriveRoots(mounts);
  if (roots.empty()) return -1;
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
  uint64_t iTotal = 0;
  uint64_t iAvail = 0;
  if (!platform::FileSystemSpace(path, &iTotal, &iAvail)) return -1;
  total->QuadPart = iTotal;
  avail->QuadPart = iAvail;
  return 0;
}

unsigned int GetLocalDriveType(const char* root) {
  std::vector<SMountEntry> mounts;
  if (!platform::ReadMountTable(&mounts)) return platform::kDriveUnknown;
  std::string point;
  if (root == nullptr) {
    point = MountPointHolding(mounts, platform::CurrentDirectory());
  } else {
    point = WithoutTrailingSlash(root);
  }
  const SMountEntry* pEntry = point.empty() ? nullptr : TopMountAt(mounts, point);
  if (pEntry == nullptr || !platform::IsDirectory(point)) return platform::kDriveNoRoot;
  return platform::DriveKindOf(*pEntry);
}

int MapNetworkDriveToLocal(int, const char* host, const char* share, const char* local,
                           const char* user, const char* password) {
  return details::MountShare(kSystemDirs, host, share, local, user, password);
}

int MapCancelLocalTarget(const char* name, int force) {
  return details::UnmountTarget(kSystemDirs, name, force);
}

}  // namespace DiskDriveUtil

namespace details {

namespace {

using DiskDriveUtil::AsOperand;
using DiskDriveUtil::kRemoteNameBuffer;
using DiskDriveUtil::kUsageError;

// A mount helper from helperDirs, in its own session (it never prompts on a terminal) and with
// none of the caller's descriptors beyond 0, 1 and 2.
platform::SSpawnOptions HelperOptions(const std::vector<std::string>& helperDirs) {
  platform::SSpawnOptions options;
  options.searchDirs = helperDirs;
  options.bCloseOtherFds = true;
  options.bNewSession = true;
  return options;
}

}  // namespace

int MountShare(const std::vector<std::string>& helperDirs, const char* host, const char* share,
               const char* local, const char* user, const char* password) {
  if (host == nullptr) return -1;
  const std::string remote = std::string("//") + host + "/" + (share != nullptr ? share : "");
  platform::WriteStandardErrorLine(remote);
  if (remote.size() >= kRemoteNameBuffer || local == nullptr || *local == '\0') {
    return kUsageError;
  }
  platform::SSpawnOptions options = HelperOptions(helperDirs);
  options.argv = {"mount.cifs", remote, AsOperand(local)};
  // Credentials travel in the helper's environment (readable only by its owner), never in its
  // arguments, which every user of the machine can read. None of the caller's own survive.
  options.unsetEnv = {"PASSWD", "PASSWD_FD", "PASSWD_FILE"};
  if (user != nullptr) options.setEnv.push_back(std::string("USER=") + user);
  if (password != nullptr) options.setEnv.push_back(std::string("PASSWD=") + password);
  return platform::RunProgram(options);
}

int UnmountTarget(const std::vector<std::string>& helperDirs, const char* name, int force) {
  if (name == nullptr || *name == '\0') return -1;
  platform::SSpawnOptions options = HelperOptions(helperDirs);
  options.argv = {"umount"};
  if (force != 0) options.argv.push_back("-l");
  options.argv.push_back(AsOperand(name));
  return platform::RunProgram(options) == 0 ? 0 : -1;
}

}  // namespace details
}  // namespace Base

// Drives are the mount points of real file systems in the process's mount table; shares are
// mounted by mount.cifs and unmounted by umount.
#include "platform/Drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/MountTable.h"
#include "platform/posix/ProcessStart.h"
#include "platform/posix/ShareMount.h"

namespace Base::platform {

namespace {

using posix::SMountEntry;

constexpr size_t kRemoteNameBuffer = 512;
constexpr int kUsageError = 1;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  buffer.resize(buffer.find('\0'));
  return buffer;
}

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

// A target starting with "-" would be read as an option by the helpers.
std::string AsOperand(const std::string& path) { return path[0] == '-' ? "./" + path : path; }

// A mount helper from helperDirs, in its own session (it never prompts on a terminal) and with
// none of the caller's descriptors beyond 0, 1 and 2.
SSpawnOptions HelperOptions(const std::vector<std::string>& helperDirs) {
  SSpawnOptions options;
  options.searchDirs = helperDirs;
  options.bInheritNothing = true;
  options.bDetached = true;
  return options;
}

}  // namespace

bool ListDriveRoots(std::vector<std::string>* pRoots) {
  std::vector<SMountEntry> mounts;
  if (!posix::ReadMountTable(&mounts)) return false;
  std::vector<std::string> roots;
  for (const SMountEntry& entry : mounts) {
    const std::string& point = entry.strMountPoint;
    if (std::find(roots.begin(), roots.end(), point) != roots.end()) continue;
    if (posix::DriveKindOf(*TopMountAt(mounts, point)) == kDriveUnknown) continue;
    if (!IsDirectory(point)) continue;
    roots.push_back(point);
  }
  pRoots->swap(roots);
  return true;
}

EDriveKind DriveKindAt(const char* pszRoot) {
  std::vector<SMountEntry> mounts;
  if (!posix::ReadMountTable(&mounts)) return kDriveUnknown;
  const std::string point = pszRoot == nullptr ? MountPointHolding(mounts, CurrentDirectory())
                                               : WithoutTrailingSlash(pszRoot);
  const SMountEntry* pEntry = point.empty() ? nullptr : TopMountAt(mounts, point);
  if (pEntry == nullptr || !IsDirectory(point)) return kDriveNoRoot;
  return posix::DriveKindOf(*pEntry);
}

bool FileSystemSpace(const char* pszPath, uint64_t* pTotal, uint64_t* pAvail) {
  struct statvfs st;
  if (pszPath == nullptr || ::statvfs(pszPath, &st) != 0) return false;
  *pTotal = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  *pAvail = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return true;
}

int ConnectShare(const std::string& remote, const char* pszLocal, const char* pszUser,
                 const char* pszPassword) {
  return posix::MountShare(posix::SystemHelperDirs(), remote, pszLocal, pszUser, pszPassword);
}

bool CancelShareConnection(const char* pszName, bool bForce) {
  return posix::UnmountTarget(posix::SystemHelperDirs(), pszName, bForce) == 0;
}

namespace posix {

const std::vector<std::string>& SystemHelperDirs() {
  static const std::vector<std::string> s_dirs = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
  return s_dirs;
}

int MountShare(const std::vector<std::string>& helperDirs, const std::string& remote,
               const char* pszLocal, const char* pszUser, const char* pszPassword) {
  if (remote.size() >= kRemoteNameBuffer || pszLocal == nullptr || *pszLocal == '\0') {
    return kUsageError;
  }
  SSpawnOptions options = HelperOptions(helperDirs);
  // Credentials travel in the helper's environment (readable only by its owner), never in its
  // arguments, which every user of the machine can read. None of the caller's own survive.
  options.unsetEnv = {"PASSWD", "PASSWD_FD", "PASSWD_FILE"};
  if (pszUser != nullptr) options.setEnv.push_back(std::string("USER=") + pszUser);
  if (pszPassword != nullptr) options.setEnv.push_back(std::string("PASSWD=") + pszPassword);
  return RunWords({"mount.cifs", remote, AsOperand(pszLocal)}, options);
}

int UnmountTarget(const std::vector<std::string>& helperDirs, const char* pszName, bool bForce) {
  if (pszName == nullptr || *pszName == '\0') return -1;
  std::vector<std::string> argv = {"umount"};
  if (bForce) argv.push_back("-l");
  argv.push_back(AsOperand(pszName));
  return RunWords(argv, HelperOptions(helperDirs)) == 0 ? 0 : -1;
}

}  // namespace posix

}  // namespace Base::platform

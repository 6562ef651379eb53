#include "platform/posix/MountTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sstream>

#include "platform/WholeFile.h"

namespace Base::platform::posix {

namespace {

constexpr const char* kNetworkTypes[] = {
    "cifs",      "smb3",        "smbfs",          "nfs",
    "nfs4",      "ncpfs",       "ceph",           "afs",
    "9p",        "glusterfs",   "lustre",         "fuse.sshfs",
    "fuse.s3fs", "fuse.rclone", "fuse.glusterfs", "davfs",
};
constexpr const char* kMemoryTypes[] = {"tmpfs", "ramfs"};
constexpr const char* kOpticalTypes[] = {"iso9660", "udf"};
// Disk-backed file systems whose source is not a device node.
constexpr const char* kDiskTypesWithoutDevice[] = {"overlay", "zfs", "aufs", "unionfs"};

// Linux device majors: RAM disks and SCSI optical drives.
constexpr unsigned int kRamDiskMajor = 1;
constexpr unsigned int kOpticalMajor = 11;

template <size_t N>
bool IsOneOf(const std::string& value, const char* const (&names)[N]) {
  for (const char* pszName : names) {
    if (value == pszName) return true;
  }
  return false;
}

// The mount table escapes space, tab, newline and backslash as "\ooo".
std::string DecodeField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const bool bEscape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                         field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                         field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!bEscape) {
      out.push_back(field[i]);
      continue;
    }
    out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                    field[i + 3] - '0'));
    i += 3;
  }
  return out;
}

// The first line of a small system file; empty when it cannot be read.
std::string ReadFirstLine(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return std::string();
  return text.substr(0, text.find('\n'));
}

bool BlockFactsOf(const std::string& source, SBlockFacts* pFacts) {
  struct stat st;
  if (source.compare(0, 5, "/dev/") != 0 || ::stat(source.c_str(), &st) != 0 ||
      !S_ISBLK(st.st_mode)) {
    return false;
  }
  const unsigned int iMajor = major(st.st_rdev);
  const std::string sysDir =
      "/sys/dev/block/" + std::to_string(iMajor) + ":" + std::to_string(minor(st.st_rdev));
  // A partition reports nothing itself; its disk is the directory above it.
  const bool bPartition = ::access((sysDir + "/partition").c_str(), F_OK) == 0;
  const std::string diskDir = bPartition ? sysDir + "/.." : sysDir;
  char szLink[512] = {};
  ssize_t n = ::readlink(sysDir.c_str(), szLink, sizeof(szLink) - 1);
  const std::string link = n > 0 ? std::string(szLink, static_cast<size_t>(n)) : std::string();
  const std::string name = link.substr(link.find_last_of('/') + 1);
  pFacts->bRemovable = ReadFirstLine(diskDir + "/removable") == "1";
  pFacts->bOptical = iMajor == kOpticalMajor;
  pFacts->bRam = iMajor == kRamDiskMajor || name.compare(0, 4, "zram") == 0;
  return true;
}

}  // namespace

std::vector<SMountEntry> ParseMountTable(const std::string& text) {
  std::vector<SMountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source, point, type;
    if (!(fields >> source >> point >> type)) continue;
    entries.push_back({DecodeField(source), DecodeField(point), DecodeField(type)});
  }
  return entries;
}

bool ReadMountTable(std::vector<SMountEntry>* pEntries) {
  std::string text;
  if (!ReadWholeFile("/proc/self/mounts", text)) return false;
  *pEntries = ParseMountTable(text);
  return true;
}

EDriveKind ClassifyMount(const SMountEntry& entry, const SBlockFacts* pDevice) {
  const std::string& type = entry.strFsType;
  if (IsOneOf(type, kNetworkTypes)) return kDriveRemote;
  if (IsOneOf(type, kMemoryTypes)) return kDriveRamDisk;
  if (IsOneOf(type, kOpticalTypes)) return kDriveOptical;
  if (pDevice != nullptr) {
    if (pDevice->bOptical) return kDriveOptical;
    if (pDevice->bRam) return kDriveRamDisk;
    return pDevice->bRemovable ? kDriveRemovable : kDriveFixed;
  }
  // A device node that cannot be examined (a container without it) still means a disk.
  if (entry.strSource.compare(0, 5, "/dev/") == 0 && type != "devtmpfs") return kDriveFixed;
  if (IsOneOf(type, kDiskTypesWithoutDevice)) return kDriveFixed;
  return kDriveUnknown;
}

EDriveKind DriveKindOf(const SMountEntry& entry) {
  SBlockFacts facts;
  const bool bBlock = BlockFactsOf(entry.strSource, &facts);
  return ClassifyMount(entry, bBlock ? &facts : nullptr);
}

}  // namespace Base::platform::posix

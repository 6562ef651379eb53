// The mounted file systems and what kind of drive each one is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Base::platform {

// One line of the mount table, its fields decoded from their octal escapes ("\040" a space).
struct SMountEntry {
  std::string strSource;      // device or remote name, e.g. "/dev/sda1", "//host/share"
  std::string strMountPoint;  // e.g. "/", "/media/usb"
  std::string strFsType;      // e.g. "ext4", "cifs", "tmpfs"
};

// Drive kinds, numbered as the system's drive-type codes.
enum EDriveKind : unsigned int {
  kDriveUnknown = 0,    // a pseudo file system (proc, sysfs, cgroup, ...)
  kDriveNoRoot = 1,     // not a mount point
  kDriveRemovable = 2,  // on a block device that reports itself removable
  kDriveFixed = 3,
  kDriveRemote = 4,   // a network file system
  kDriveOptical = 5,  // an optical disc or its file system
  kDriveRamDisk = 6,  // memory-backed: tmpfs, ramfs, a RAM or zram block device
};

// Facts about the block device behind a mount, from sysfs.
struct SBlockFacts {
  bool bRemovable = false;
  bool bOptical = false;
  bool bRam = false;
};

// Parses mount-table text ("source point type options freq pass" per line); malformed lines
// are skipped.
std::vector<SMountEntry> ParseMountTable(const std::string& text);

// The process's mount table in mount order. False when /proc/self/mounts cannot be read.
bool ReadMountTable(std::vector<SMountEntry>* pEntries);

// The kind of a mount from its file-system type and, when the source is a block device, the
// device's facts (null when it is none or unknown).
EDriveKind ClassifyMount(const SMountEntry& entry, const SBlockFacts* pDevice);

// ClassifyMount with the facts of the entry's block device looked up in sysfs.
EDriveKind DriveKindOf(const SMountEntry& entry);

// True when path names a directory (symbolic links followed).
bool IsDirectory(const std::string& path);

// The current directory; empty when it cannot be read.
std::string CurrentDirectory();

// Size and free space of the file system holding path, in bytes; pAvail is the part an
// unprivileged caller may use. False when path cannot be examined; outputs untouched then.
bool FileSystemSpace(const char* pszPath, uint64_t* pTotal, uint64_t* pAvail);

}  // namespace Base::platform

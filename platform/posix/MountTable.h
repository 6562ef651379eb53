// The mounted file systems and what kind of drive each one is, from the mount table and sysfs.
#pragma once

#include <string>
#include <vector>

#include "platform/Drives.h"

namespace Base::platform::posix {

// One line of the mount table, its fields decoded from their octal escapes ("\040" a space).
struct SMountEntry {
  std::string strSource;      // device or remote name, e.g. "/dev/sda1", "//host/share"
  std::string strMountPoint;  // e.g. "/", "/media/usb"
  std::string strFsType;      // e.g. "ext4", "cifs", "tmpfs"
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

}  // namespace Base::platform::posix

/*
 * Checks the two steps that turn the system's mount table into drive kinds: ParseMountTable splits
 * the text into entries, and ClassifyMount gives an entry a number from its file system type and
 * what is known about its block device. Both work on values passed in, so the tests need no real
 * mounts or devices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/MountTable.h"

using Base::platform::posix::ClassifyMount;
using Base::platform::posix::SBlockFacts;
using Base::platform::posix::SMountEntry;

TEST(ParseMountTableTest, DecodesEscapesAndSkipsMalformedLines) {
  const std::string text =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sdb1 /media/my\\040disk vfat rw 0 0\n"
      "//srv/share /mnt/tab\\011and\\134back cifs rw 0 0\n"
      "broken-line\n"
      "\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdc1 /odd\\9x ext4 rw 0 0\n";  // not an octal escape: kept as written
  const std::vector<SMountEntry> entries = Base::platform::posix::ParseMountTable(text);
  // Seven lines go in; the one without fields and the empty one are dropped without ending the
  // parse.
  ASSERT_EQ(5u, entries.size());
  EXPECT_EQ("/", entries[0].strMountPoint);
  EXPECT_EQ("ext4", entries[0].strFsType);
  // Escapes are three octal digits: \040 is 32, a space, and in the next entry \011 is 9, a tab,
  // and \134 is 92, a backslash.
  EXPECT_EQ("/media/my disk", entries[1].strMountPoint);
  EXPECT_EQ("//srv/share", entries[2].strSource);
  EXPECT_EQ("/mnt/tab\tand\\back", entries[2].strMountPoint);
  EXPECT_EQ("/run", entries[3].strMountPoint);
  EXPECT_EQ("/odd\\9x", entries[4].strMountPoint);
}

TEST(ClassifyMountTest, KindFollowsFileSystemTypeAndBlockDevice) {
  const SBlockFacts kDisk{};
  const SBlockFacts kStick{true, false, false};
  const SBlockFacts kDisc{true, true, false};
  const SBlockFacts kRam{false, false, true};
  struct SCase {
    SMountEntry entry;
    // Null when no block device is known for the entry; the file system type then decides alone,
    // so ext4 gives 3 and tmpfs gives 6.
    const SBlockFacts* pDevice;
    unsigned int iKind;
  };
  // The disc has the stick's first flag set too, yet gives 5 and not 2, so optical is decided
  // before removable.
  const SCase kCases[] = {
      {{"/dev/sda1", "/", "ext4"}, &kDisk, 3},
      {{"/dev/sdb1", "/media/usb", "vfat"}, &kStick, 2},
      {{"/dev/sr0", "/media/cd", "iso9660"}, &kDisc, 5},
      {{"/dev/sr0", "/media/cd", "ext4"}, &kDisc, 5},  // the device says optical
      {{"/dev/loop3", "/mnt/iso", "udf"}, &kDisk, 5},  // the file system says optical
      {{"/dev/zram0", "/var/cache", "ext4"}, &kRam, 6},
      {{"tmpfs", "/dev/shm", "tmpfs"}, nullptr, 6},
      {{"ramfs", "/mnt/r", "ramfs"}, nullptr, 6},
      {{"//srv/share", "/mnt/s", "cifs"}, nullptr, 4},
      {{"srv:/export", "/mnt/n", "nfs4"}, nullptr, 4},
      {{"user@h:/", "/mnt/f", "fuse.sshfs"}, nullptr, 4},
      {{"/dev/root", "/", "ext4"}, nullptr, 3},  // device node not present
      {{"overlay", "/", "overlay"}, nullptr, 3},
      {{"proc", "/proc", "proc"}, nullptr, 0},
      {{"sysfs", "/sys", "sysfs"}, nullptr, 0},
      {{"devtmpfs", "/dev", "devtmpfs"}, nullptr, 0},
      {{"cgroup2", "/sys/fs/cgroup", "cgroup2"}, nullptr, 0},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.entry.strMountPoint + " " + c.entry.strFsType);
    EXPECT_EQ(c.iKind, ClassifyMount(c.entry, c.pDevice));
  }
}

/*
 * Checks the drive functions against what the running system reports: the kernel's mount table and
 * std::filesystem serve as the reference, so no drive layout is hard-coded beyond the system root.
 * The drive list is split into strings, and each entry is fed back into the type query, which ties
 * the two functions together. Failing calls are checked through sentinel values that must survive
 * in the outputs. Expectations branch on Windows, Wine and Linux, since each names and classifies
 * drives in its own way.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/DiskDriveUtil.h"
#include "Base/Log.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using Base::DiskDriveUtil::GetLocalDriveString;
using Base::DiskDriveUtil::GetLocalDriveType;

// Mount point -> file-system type, from the kernel's table (escapes left as they are; the
// points compared below hold none).
std::vector<std::pair<std::string, std::string>> Mounts() {
  // Where this file does not exist the stream fails and the result is empty, so the list test
  // compares against it only outside Windows.
  std::ifstream in("/proc/self/mounts");
  std::vector<std::pair<std::string, std::string>> mounts;
  std::string source, point, type, rest;
  while (in >> source >> point >> type && std::getline(in, rest)) mounts.emplace_back(point, type);
  return mounts;
}

bool IsMountedAs(const std::string& point, const std::string& type) {
  for (const auto& m : Mounts()) {
    if (m.first == point && m.second == type) return true;
  }
  return false;
}

// Reads strings laid end to end and closed by an empty one: "C:/", NUL, "D:/", NUL, NUL gives two
// items. Without the closing empty string the loop would run past the buffer.
std::vector<std::string> SplitList(const char* p) {
  std::vector<std::string> items;
  for (; *p != '\0'; p += std::strlen(p) + 1) items.emplace_back(p);
  return items;
}

// The root of the drive the system itself lives on, as the drive list spells it.
const char* SystemRoot() { return testsupport::kWindows ? "C:/" : "/"; }

}  // namespace

// Windows: the logical drives ("C:/"); Linux: the mount points of real file systems.
TEST(GetLocalDriveStringTest, ListsTheDrivesWithForwardSlashes) {
  // The 'x' fill makes a missing terminator visible, as a zeroed buffer would close the list by
  // itself.
  std::vector<char> buffer(64 * 1024, 'x');
  ASSERT_EQ(0, GetLocalDriveString(static_cast<unsigned int>(buffer.size()), buffer.data()));
  const std::vector<std::string> drives = SplitList(buffer.data());
  const std::set<std::string> unique(drives.begin(), drives.end());
  EXPECT_EQ(unique.size(), drives.size()) << "a drive is listed twice";
  EXPECT_EQ(1u, unique.count(SystemRoot()));
  std::set<std::string> points;
  for (const auto& m : Mounts()) points.insert(m.first);
  for (const std::string& drive : drives) {
    SCOPED_TRACE(drive);
    EXPECT_EQ(std::string::npos, drive.find('\\'));
    if (!testsupport::kWindows) {
      EXPECT_EQ(1u, points.count(drive));
    }
    // Further down, 0 is the answer for /proc and 1 for a path that is no drive root; a listed
    // drive may give neither.
    EXPECT_NE(0u, GetLocalDriveType(drive.c_str()));
    EXPECT_NE(1u, GetLocalDriveType(drive.c_str()));
  }
  // Both are usually in the mount table as well, so passing the check against that table is not
  // enough: the list has to filter by file-system type.
  EXPECT_EQ(0u, unique.count("/proc"));
  EXPECT_EQ(0u, unique.count("/sys"));
}

TEST(GetLocalDriveStringTest, ListThatDoesNotFitLeavesBufferUntouched) {
  std::vector<char> buffer(64 * 1024, 'x');
  ASSERT_EQ(0, GetLocalDriveString(static_cast<unsigned int>(buffer.size()), buffer.data()));
  // Measures the list by stepping over each string and its NUL. For the single entry "/" this
  // gives 2, and the closing empty string makes it 3.
  size_t iUsed = 0;
  while (buffer[iUsed] != '\0') iUsed += std::strlen(&buffer[iUsed]) + 1;
  ++iUsed;  // the closing empty string

  // A buffer of exactly the needed size must succeed, which shows that the size counts the closing
  // NUL and that no spare byte is demanded.
  std::vector<char> exact(iUsed, 'x');
  EXPECT_EQ(0, GetLocalDriveString(static_cast<unsigned int>(iUsed), exact.data()));
  EXPECT_EQ(0, std::memcmp(buffer.data(), exact.data(), iUsed));

  // One byte less must fail as a whole. The comparison covers all iUsed bytes, so even a partly
  // written first entry would show.
  std::vector<char> small(iUsed, 'x');
  EXPECT_EQ(-1, GetLocalDriveString(static_cast<unsigned int>(iUsed - 1), small.data()));
  EXPECT_EQ(std::string(iUsed, 'x'), std::string(small.begin(), small.end()));
  EXPECT_EQ(-1, GetLocalDriveString(0, small.data()));
  EXPECT_EQ(-1, GetLocalDriveString(100, nullptr));
}

TEST(GetLocalDriveSpaceTest, GivesSizeAndAvailableBytes) {
  Base::U_LARGE_PART total{};
  Base::U_LARGE_PART avail{};
  ASSERT_EQ(0, Base::DiskDriveUtil::GetLocalDriveSpace(SystemRoot(), &total, &avail));
  const std::filesystem::space_info info = std::filesystem::space(SystemRoot());
  // Capacity can be compared exactly, while the available bytes below need a tolerance.
  EXPECT_EQ(info.capacity, total.QuadPart);
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, total.QuadPart);
  // Free space moves while other programs write; a few megabytes of slack.
  const double dDiff = static_cast<double>(info.available) - static_cast<double>(avail.QuadPart);
  // The difference is taken in double because an unsigned subtraction would wrap to a huge value
  // whenever the second reading is the larger one.
  EXPECT_LT(std::abs(dDiff), 64.0 * 1024 * 1024);
  // The two halves share storage with QuadPart: 0x140000000 reads as LowPart 0x40000000 and
  // HighPart 1.
  EXPECT_EQ(total.QuadPart & 0xFFFFFFFFu, total.LowPart);
  EXPECT_EQ(total.QuadPart >> 32, total.HighPart);
}

TEST(GetLocalDriveSpaceTest, NullPointerOrMissingPathFailsWithOutputsUntouched) {
  Base::U_LARGE_PART total{};
  Base::U_LARGE_PART avail{};
  // Distinct nonzero markers show a write to either output, even a write of zero. They are checked
  // once, after all four failing calls.
  total.QuadPart = 7;
  avail.QuadPart = 9;
  EXPECT_EQ(-1, Base::DiskDriveUtil::GetLocalDriveSpace("/no/such/dir/here", &total, &avail));
  EXPECT_EQ(-1, Base::DiskDriveUtil::GetLocalDriveSpace(nullptr, &total, &avail));
  EXPECT_EQ(-1, Base::DiskDriveUtil::GetLocalDriveSpace(SystemRoot(), nullptr, &avail));
  EXPECT_EQ(-1, Base::DiskDriveUtil::GetLocalDriveSpace(SystemRoot(), &total, nullptr));
  EXPECT_EQ(7u, total.QuadPart);
  EXPECT_EQ(9u, avail.QuadPart);
}

TEST(GetLocalDriveTypeTest, FollowsTheKindOfTheDrive) {
  testsupport::CTempDir dir;
  // Wine takes the kind from the drive letter alone, where Windows finds no root.
  if (!testsupport::IsWine()) {
    EXPECT_EQ(1u, GetLocalDriveType(dir.Path().c_str())) << "a directory that is no drive root";
    EXPECT_EQ(1u, GetLocalDriveType("/no/such/dir"));
  }
  // The kind of the root depends on the machine, so two values are accepted; the other spellings
  // are then compared with this result and not with a constant.
  const unsigned int iRoot = GetLocalDriveType(SystemRoot());
  EXPECT_TRUE(iRoot == 2 || iRoot == 3) << iRoot;
  if (testsupport::kWindows) {
    // The system's own spellings of a root, and a drive letter nobody has.
    EXPECT_EQ(iRoot, GetLocalDriveType("C:\\"));
    EXPECT_EQ(iRoot, GetLocalDriveType("c:/"));
    if (!testsupport::IsWine()) {
      EXPECT_EQ(1u, GetLocalDriveType("C:\\Windows\\"));
    }
    EXPECT_EQ(1u, GetLocalDriveType("Q:\\")) << "a drive letter nobody has";
  } else {
    // An empty string is not treated like null: it names no drive, whereas null stands for the
    // current directory.
    EXPECT_EQ(1u, GetLocalDriveType(""));
    EXPECT_EQ(1u, GetLocalDriveType("C:/"));
    // /proc is a mount point, so it is recognized, yet its kind is 0 and not the 1 of an unknown
    // path. A trailing slash changes nothing.
    EXPECT_EQ(0u, GetLocalDriveType("/proc"));
    EXPECT_EQ(0u, GetLocalDriveType("/proc/"));
    // Not every system or container mounts a tmpfs here, so the mount table decides whether the
    // case applies.
    if (IsMountedAs("/dev/shm", "tmpfs")) {
      EXPECT_EQ(6u, GetLocalDriveType("/dev/shm"));
      EXPECT_EQ(6u, GetLocalDriveType("/dev/shm//"));
    }
  }
}

TEST(GetLocalDriveTypeTest, NullMeansTheDriveOfTheCurrentDirectory) {
  // The working directory belongs to the whole process, so it is saved first and put back before
  // the result is judged.
  const std::filesystem::path saved = std::filesystem::current_path();
  if (!testsupport::kWindows) {
    // /proc/self is a directory inside the mount, not a mount point. The 0 shows that null looks
    // up the drive that holds the current directory, while a path given by name must be a root
    // itself.
    std::filesystem::current_path("/proc/self");
    EXPECT_EQ(0u, GetLocalDriveType(nullptr));
  }
  testsupport::CTempDir dir;
  std::filesystem::current_path(dir.Path());
  const unsigned int iHere = GetLocalDriveType(nullptr);
  std::filesystem::current_path(saved);
  // The temporary directory may lie on different kinds of drive, so the range only rules out 0 and
  // 1.
  EXPECT_GE(iHere, 2u);
  EXPECT_LE(iHere, 6u);
}

TEST(MapNetworkDriveToLocalTest, WritesTheRemoteNameAndNeedsAHost) {
  testing::internal::CaptureStderr();
  // Without a host the call must fail before the remote name is written, so the captured output
  // stays empty.
  EXPECT_EQ(-1, Base::DiskDriveUtil::MapNetworkDriveToLocal(0, nullptr, "s", "Z:", "u", "p"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  testsupport::CTempDir target;
  testing::internal::CaptureStderr();
  // No share server runs here: whatever the system makes of it, the connection fails.
  const int iResult = Base::DiskDriveUtil::MapNetworkDriveToLocal(
      0, "127.0.0.1", "none", target.Path().c_str(), "operator", "not-in-the-output");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(0, iResult);
  const std::string remote = testsupport::kWindows ? "\\\\127.0.0.1\\none\n" : "//127.0.0.1/none\n";
  // rfind with position 0 tests for a prefix: the remote name must come first, and messages from
  // the system may follow it.
  EXPECT_EQ(0u, err.rfind(remote, 0)) << err;
  // The password passed above must not reach the error output, whatever else is printed there.
  EXPECT_EQ(std::string::npos, err.find("not-in-the-output"));
  EXPECT_EQ(-1, Base::DiskDriveUtil::MapCancelLocalTarget(nullptr, 0));
}

// basetool drives: the local drives with their type and space.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/DiskDriveUtil.h"
#include "tools/basetool/Command.h"

namespace {

const char* TypeName(unsigned int iType) {
  static const char* const kNames[] = {"unknown", "no root", "removable", "fixed",
                                       "remote",  "optical", "ramdisk"};
  return iType < sizeof(kNames) / sizeof(kNames[0]) ? kNames[iType] : "unknown";
}

int DrivesMain(const std::vector<std::string>& args) {
  if (basetool::WantsHelp(args)) {
    std::printf(
        "usage: basetool drives\n\nLists the local drives (mount points of real file "
        "systems) with type, total and available space.\n");
    return basetool::kExitOk;
  }
  if (!args.empty()) return basetool::UsageError("drives", "takes no arguments");
  std::vector<char> buffer(64 * 1024);
  if (Base::DiskDriveUtil::GetLocalDriveString(static_cast<unsigned>(buffer.size()),
                                               buffer.data()) != 0) {
    std::fprintf(stderr, "basetool drives: the drive list could not be read\n");
    return basetool::kExitFailure;
  }
  std::vector<std::string> drives;
  for (const char* p = buffer.data(); *p != '\0'; p += std::string(p).size() + 1) {
    drives.emplace_back(p);
  }
  // The first column is as wide as the longest mount path, so the others stay aligned.
  int iWidth = 5;
  for (const std::string& d : drives) iWidth = std::max(iWidth, static_cast<int>(d.size()));
  std::printf("%-*s %-10s %14s %14s\n", iWidth, "drive", "type", "total MiB", "available MiB");
  for (const std::string& d : drives) {
    Base::U_LARGE_PART total{}, avail{};
    const bool bSpace = Base::DiskDriveUtil::GetLocalDriveSpace(d.c_str(), &total, &avail) == 0;
    std::printf("%-*s %-10s", iWidth, d.c_str(),
                TypeName(Base::DiskDriveUtil::GetLocalDriveType(d.c_str())));
    if (bSpace) {
      std::printf(" %14llu %14llu\n", static_cast<unsigned long long>(total.QuadPart >> 20),
                  static_cast<unsigned long long>(avail.QuadPart >> 20));
    } else {
      std::printf(" %14s %14s\n", "-", "-");
    }
  }
  return basetool::kExitOk;
}

}  // namespace

BASETOOL_COMMAND(Drives, "drives", "list the local drives with type and space", &DrivesMain);

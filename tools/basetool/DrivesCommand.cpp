// basetool drives: the local drives with their type and space.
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
  std::printf("%-32s %-10s %14s %14s\n", "drive", "type", "total MiB", "available MiB");
  for (const char* p = buffer.data(); *p != '\0'; p += std::string(p).size() + 1) {
    Base::U_LARGE_PART total{}, avail{};
    const bool bSpace = Base::DiskDriveUtil::GetLocalDriveSpace(p, &total, &avail) == 0;
    std::printf("%-32s %-10s", p, TypeName(Base::DiskDriveUtil::GetLocalDriveType(p)));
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

// Drives are the logical drives ("C:\", "D:\", ...), their kinds as the system reports them.
#include <windows.h>

#include <cstring>

#include "platform/MountTable.h"

namespace Base::platform {

bool ReadMountTable(std::vector<SMountEntry>* pEntries) {
  char szRoots[4 * 26 + 2] = {};
  const DWORD dwLength = ::GetLogicalDriveStringsA(sizeof(szRoots), szRoots);
  if (dwLength == 0 || dwLength > sizeof(szRoots)) return false;
  std::vector<SMountEntry> entries;
  for (const char* p = szRoots; *p != '\0'; p += std::strlen(p) + 1) {
    SMountEntry entry;
    entry.strSource = p;
    entry.strMountPoint = p;
    char szFileSystem[MAX_PATH + 1] = {};
    if (::GetVolumeInformationA(p, nullptr, 0, nullptr, nullptr, nullptr, szFileSystem,
                                sizeof(szFileSystem))) {
      entry.strFsType = szFileSystem;
    }
    entries.push_back(std::move(entry));
  }
  pEntries->swap(entries);
  return true;
}

EDriveKind DriveKindOf(const SMountEntry& entry) {
  return static_cast<EDriveKind>(::GetDriveTypeA(entry.strMountPoint.c_str()));
}

bool IsDirectory(const std::string& path) {
  const DWORD dwAttributes = ::GetFileAttributesA(path.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string CurrentDirectory() {
  const DWORD dwLength = ::GetCurrentDirectoryA(0, nullptr);
  if (dwLength == 0) return std::string();
  std::string path(dwLength, '\0');
  const DWORD dwWritten = ::GetCurrentDirectoryA(dwLength, path.data());
  if (dwWritten == 0 || dwWritten >= dwLength) return std::string();
  path.resize(dwWritten);
  return path;
}

bool FileSystemSpace(const char* pszPath, uint64_t* pTotal, uint64_t* pAvail) {
  ULARGE_INTEGER avail;
  ULARGE_INTEGER total;
  if (pszPath == nullptr || !::GetDiskFreeSpaceExA(pszPath, &avail, &total, nullptr)) return false;
  *pTotal = total.QuadPart;
  *pAvail = avail.QuadPart;
  return true;
}

}  // namespace Base::platform

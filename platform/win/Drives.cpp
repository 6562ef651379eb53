// Drives are the logical drives ("C:\", "D:\", ...) with the kinds the system reports; shares are
// connected through the network provider (WNet).
#include <windows.h>

#include <winnetwk.h>

#include <cstring>

#include "platform/Drives.h"

namespace Base::platform {

namespace {

// The remote name's buffer: a longer name is refused rather than cut to another share's name.
constexpr size_t kRemoteNameBuffer = 512;

DWORD AddConnection(const std::string& remote, const char* pszLocal, const char* pszUser,
                    const char* pszPassword) {
  NETRESOURCEA resource{};
  resource.dwType = RESOURCETYPE_ANY;
  resource.lpLocalName = const_cast<char*>(pszLocal);
  resource.lpRemoteName = const_cast<char*>(remote.c_str());
  return ::WNetAddConnection2A(&resource, pszPassword, pszUser, CONNECT_UPDATE_PROFILE);
}

}  // namespace

bool ListDriveRoots(std::vector<std::string>* pRoots) {
  char szRoots[4 * 26 + 2] = {};
  const DWORD dwLength = ::GetLogicalDriveStringsA(sizeof(szRoots), szRoots);
  if (dwLength == 0 || dwLength > sizeof(szRoots)) return false;
  std::vector<std::string> roots;
  for (const char* p = szRoots; *p != '\0'; p += std::strlen(p) + 1) roots.emplace_back(p);
  pRoots->swap(roots);
  return true;
}

EDriveKind DriveKindAt(const char* pszRoot) {
  return static_cast<EDriveKind>(::GetDriveTypeA(pszRoot));
}

bool FileSystemSpace(const char* pszPath, uint64_t* pTotal, uint64_t* pAvail) {
  ULARGE_INTEGER avail;
  ULARGE_INTEGER total;
  if (pszPath == nullptr || !::GetDiskFreeSpaceExA(pszPath, &avail, &total, nullptr)) return false;
  *pTotal = total.QuadPart;
  *pAvail = avail.QuadPart;
  return true;
}

// Credentials that conflict with an existing connection to the same server are dropped once,
// so the existing session's are used.
int ConnectShare(const std::string& remote, const char* pszLocal, const char* pszUser,
                 const char* pszPassword) {
  if (remote.size() >= kRemoteNameBuffer) return ERROR_BAD_NET_NAME;
  DWORD dwResult = AddConnection(remote, pszLocal, pszUser, pszPassword);
  if (dwResult == ERROR_SESSION_CREDENTIAL_CONFLICT) {
    dwResult = AddConnection(remote, pszLocal, nullptr, nullptr);
  }
  return static_cast<int>(dwResult);
}

bool CancelShareConnection(const char* pszName, bool bForce) {
  if (pszName == nullptr) return false;
  return ::WNetCancelConnectionA(pszName, bForce ? TRUE : FALSE) == NO_ERROR;
}

}  // namespace Base::platform

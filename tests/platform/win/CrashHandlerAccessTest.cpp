// Whether a dump folder is private on Windows: its owner and the rights its access list grants.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <string>

#include "platform/CrashHandler.h"
#include "tests/support/TempDir.h"

namespace {

// Gives the folder an access list of one entry that allows the well-known account `type` the
// rights `mask` (an empty list when type is WinNullSid and mask 0). False when the system
// refuses.
bool SetOnlyEntry(const std::string& path, WELL_KNOWN_SID_TYPE type, DWORD mask, DWORD flags = 0) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD dwSize = sizeof(sid);
  if (!::CreateWellKnownSid(type, nullptr, sid, &dwSize)) return false;
  alignas(8) BYTE aclBuffer[256];
  auto* pAcl = reinterpret_cast<PACL>(aclBuffer);
  if (!::InitializeAcl(pAcl, sizeof(aclBuffer), ACL_REVISION)) return false;
  if (mask != 0 && !::AddAccessAllowedAceEx(pAcl, ACL_REVISION, flags, mask, sid)) return false;
  return ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, pAcl, nullptr) == ERROR_SUCCESS;
}

// True when the folder's access list, read back, still grants the account the rights set, to
// the folder itself or to its children only as set (a system may keep only what its own file
// permissions can hold: Wine rebuilds the list from POSIX mode bits).
bool StillGrants(const std::string& path, WELL_KNOWN_SID_TYPE type, DWORD mask, DWORD flags) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD dwSize = sizeof(sid);
  if (!::CreateWellKnownSid(type, nullptr, sid, &dwSize)) return false;
  PACL pAcl = nullptr;
  PSECURITY_DESCRIPTOR pDescriptor = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &pAcl, nullptr, &pDescriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool bKept = false;
  for (DWORD i = 0; pAcl != nullptr && i < pAcl->AceCount; ++i) {
    void* pAce = nullptr;
    if (!::GetAce(pAcl, i, &pAce)) break;
    auto* pAllowed = static_cast<ACCESS_ALLOWED_ACE*>(pAce);
    bKept = bKept || (pAllowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                      ::EqualSid(reinterpret_cast<PSID>(&pAllowed->SidStart), sid) &&
                      (pAllowed->Mask & mask) == mask &&
                      (pAllowed->Header.AceFlags & INHERIT_ONLY_ACE) == (flags & INHERIT_ONLY_ACE));
  }
  ::LocalFree(pDescriptor);
  return bKept;
}

// The folder with no access list at all: everyone may do everything.
bool SetNullAcl(const std::string& path) {
  return ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                 nullptr) == ERROR_SUCCESS;
}

}  // namespace

TEST(SafeIsPrivateDirTest, FolderOfTheCallerIsPrivateAndOthersWritingIsNot) {
  testsupport::CTempDir dir;
  EXPECT_TRUE(Base::platform::SafeIsPrivateDir(dir.Path().c_str()));
  EXPECT_FALSE(Base::platform::SafeIsPrivateDir(dir.File("missing").c_str()));
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("file"), "x"));
  EXPECT_FALSE(Base::platform::SafeIsPrivateDir(dir.File("file").c_str())) << "no folder";

  struct Case {
    const char* pszLabel;
    WELL_KNOWN_SID_TYPE type;
    DWORD mask;
    DWORD flags;
    bool bPrivate;
  };
  const Case kCases[] = {
      {"everyone may read", WinWorldSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, 0, true},
      {"everyone may add files", WinWorldSid, FILE_ADD_FILE, 0, false},
      {"users may remove entries", WinBuiltinUsersSid, FILE_DELETE_CHILD, 0, false},
      {"everyone may change the list", WinWorldSid, WRITE_DAC, 0, false},
      {"everyone has all rights", WinWorldSid, GENERIC_ALL, 0, false},
      // An entry for the folder's children only does not reach the folder itself.
      {"children only", WinWorldSid, FILE_ADD_FILE, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE, true},
      {"administrators may write", WinBuiltinAdministratorsSid, GENERIC_ALL, 0, true},
  };
  int iKept = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    const std::string folder = dir.File(c.pszLabel);
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(SetOnlyEntry(folder, c.type, c.mask, c.flags));
    if (!StillGrants(folder, c.type, c.mask, c.flags)) continue;  // the system could not hold it
    ++iKept;
    EXPECT_EQ(c.bPrivate, Base::platform::SafeIsPrivateDir(folder.c_str()));
  }
  EXPECT_GE(iKept, 2) << "the system keeps hardly any access list set";
  const std::string open = dir.File("no list");
  ASSERT_TRUE(::CreateDirectoryA(open.c_str(), nullptr));
  ASSERT_TRUE(SetNullAcl(open));
  EXPECT_FALSE(Base::platform::SafeIsPrivateDir(open.c_str()));
}

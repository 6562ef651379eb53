// Whether a dump folder is private on Windows: its owner and the rights its access list grants.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <initializer_list>
#include <string>

#include "platform/CrashHandler.h"
#include "platform/win/CrashHandlerAccess.h"
#include "tests/support/Platform.h"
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

// "Modify" as the system's dialogs grant it: read, write, run and delete the object itself.
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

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
      // Adding files only; Wine holds the list as POSIX bits, whose "others may write" lets
      // them remove entries too (checked below).
      {"everyone may add files", WinWorldSid, FILE_ADD_FILE, 0, true},
      {"users may remove entries", WinBuiltinUsersSid, FILE_DELETE_CHILD, 0, false},
      {"everyone may change the list", WinWorldSid, WRITE_DAC, 0, false},
      {"everyone has all rights", WinWorldSid, GENERIC_ALL, 0, false},
      // An entry for the folder's children only does not reach the folder itself.
      {"children only", WinWorldSid, FILE_ADD_FILE, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE, true},
      {"administrators may write", WinBuiltinAdministratorsSid, GENERIC_ALL, 0, true},
      // What a folder made below a drive root inherits: others may add files, but not remove
      // or rename the dump, which gets an access list of its own.
      {"authenticated users may modify", WinAuthenticatedUserSid, kModify,
       OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, true},
      {"authenticated users may remove entries", WinAuthenticatedUserSid,
       kModify | FILE_DELETE_CHILD, 0, false},
      {"everyone may write", WinWorldSid, GENERIC_WRITE, 0, true},
  };
  int iKept = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    const std::string folder = dir.File(c.pszLabel);
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(SetOnlyEntry(folder, c.type, c.mask, c.flags));
    if (!StillGrants(folder, c.type, c.mask, c.flags)) continue;  // the system could not hold it
    ++iKept;
    const bool bWidened = testsupport::IsWine() && c.mask == FILE_ADD_FILE && c.flags == 0;
    EXPECT_EQ(c.bPrivate && !bWidened, Base::platform::SafeIsPrivateDir(folder.c_str()));
  }
  EXPECT_GE(iKept, 2) << "the system keeps hardly any access list set";
  const std::string open = dir.File("no list");
  ASSERT_TRUE(::CreateDirectoryA(open.c_str(), nullptr));
  ASSERT_TRUE(SetNullAcl(open));
  EXPECT_FALSE(Base::platform::SafeIsPrivateDir(open.c_str()));
}

namespace {

// One entry of an access list built in the test: a well-known account, or the caller when
// type is WinNullSid.
struct SEntry {
  WELL_KNOWN_SID_TYPE type;
  DWORD mask;
  DWORD flags;
};

// A security descriptor in fixed storage with an owner and an access list built from entries.
class CDescriptor {
 public:
  CDescriptor(WELL_KNOWN_SID_TYPE owner, std::initializer_list<SEntry> entries, bool bDacl = true) {
    HANDLE hToken = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
      DWORD dwSize = 0;
      m_bOk = ::GetTokenInformation(hToken, TokenUser, m_user, sizeof(m_user), &dwSize) != FALSE;
      ::CloseHandle(hToken);
    }
    m_bOk = m_bOk && ::InitializeSecurityDescriptor(m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            ::SetSecurityDescriptorOwner(m_descriptor, Sid(owner, m_ownerSid), FALSE);
    auto* pAcl = reinterpret_cast<PACL>(m_acl);
    m_bOk = m_bOk && ::InitializeAcl(pAcl, sizeof(m_acl), ACL_REVISION);
    int i = 0;
    for (const SEntry& entry : entries) {
      m_bOk = m_bOk && ::AddAccessAllowedAceEx(pAcl, ACL_REVISION, entry.flags, entry.mask,
                                               Sid(entry.type, m_sids[i++]));
    }
    m_bOk = m_bOk && ::SetSecurityDescriptorDacl(m_descriptor, TRUE, bDacl ? pAcl : nullptr, FALSE);
  }

  bool Ok() const { return m_bOk; }
  PSECURITY_DESCRIPTOR Get() { return m_descriptor; }

 private:
  PSID Sid(WELL_KNOWN_SID_TYPE type, BYTE (&storage)[SECURITY_MAX_SID_SIZE]) {
    if (type == WinNullSid) return reinterpret_cast<TOKEN_USER*>(m_user)->User.Sid;
    DWORD dwSize = sizeof(storage);
    if (!::CreateWellKnownSid(type, nullptr, storage, &dwSize)) m_bOk = false;
    return storage;
  }

  bool m_bOk = false;
  alignas(8) BYTE m_user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  alignas(8) BYTE m_ownerSid[SECURITY_MAX_SID_SIZE] = {};
  alignas(8) BYTE m_sids[8][SECURITY_MAX_SID_SIZE] = {};
  alignas(8) BYTE m_descriptor[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
  alignas(8) BYTE m_acl[1024] = {};
};

constexpr WELL_KNOWN_SID_TYPE kCaller = WinNullSid;
constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr DWORD kChildrenOnly = kInherit | INHERIT_ONLY_ACE;
constexpr DWORD kReadRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

}  // namespace

// The folder rule on the access lists that the usual install layouts give, as Windows sets them
// (built here: Wine keeps only what POSIX permission bits can hold).
TEST(SafeIsPrivateDirTest, UsualInstallLayoutsArePrivateAndOthersRemovingFilesIsNot) {
  struct Case {
    const char* pszLabel;
    CDescriptor descriptor;
    bool bPrivate;
  };
  Case cases[] = {
      {"below a drive root (C:\\App\\log), made by the caller",
       CDescriptor(kCaller, {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherit},
                             {WinLocalSystemSid, FILE_ALL_ACCESS, kInherit},
                             {WinBuiltinUsersSid, kReadRun, kInherit},
                             {WinAuthenticatedUserSid, kModify, kInherit},
                             {WinCreatorOwnerSid, GENERIC_ALL, kChildrenOnly}}),
       true},
      {"below a drive root, authenticated users may also remove entries",
       CDescriptor(kCaller, {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherit},
                             {WinAuthenticatedUserSid, kModify | FILE_DELETE_CHILD, kInherit}}),
       false},
      {"in the program folder, made by the installer",
       CDescriptor(WinBuiltinAdministratorsSid,
                   {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherit},
                    {WinLocalSystemSid, FILE_ALL_ACCESS, kInherit},
                    {WinBuiltinUsersSid, kReadRun, kInherit}}),
       true},
      {"in the user's profile",
       CDescriptor(kCaller, {{kCaller, FILE_ALL_ACCESS, kInherit},
                             {WinLocalSystemSid, FILE_ALL_ACCESS, kInherit},
                             {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherit}}),
       true},
      {"owned by another account",
       CDescriptor(WinBuiltinUsersSid, {{kCaller, FILE_ALL_ACCESS, kInherit}}), false},
      // Like a sticky folder: others may add files, never remove or rename them.
      {"everyone may add files",
       CDescriptor(kCaller, {{WinWorldSid, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, 0}}), true},
      {"everyone may change the list", CDescriptor(kCaller, {{WinWorldSid, WRITE_DAC, 0}}), false},
      {"everyone may do anything", CDescriptor(kCaller, {{WinWorldSid, GENERIC_ALL, 0}}), false},
      {"no access list", CDescriptor(kCaller, {}, false), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    ASSERT_TRUE(c.descriptor.Ok());
    EXPECT_EQ(c.bPrivate, Base::platform::crash::IsPrivateFolderDescriptor(c.descriptor.Get()));
  }
}

// A dump file gets an access list of its own, whatever the folder would hand down.
TEST(SafeCreateNewFileTest, FileAdmitsOnlyTheCallerTheSystemAndTheAdministrators) {
  testsupport::CTempDir dir;
  const std::string path = dir.File("Dump_x.dmp");
  bool bExists = true;
  const Base::platform::SafeFile file = Base::platform::SafeCreateNewFile(path.c_str(), &bExists);
  ASSERT_NE(Base::platform::kNoSafeFile, file);
  EXPECT_FALSE(bExists);
  Base::platform::SafeCloseFile(file);
  PACL pAcl = nullptr;
  PSECURITY_DESCRIPTOR pDescriptor = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            ::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &pAcl, nullptr, &pDescriptor));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD dwRevision = 0;
  ::GetSecurityDescriptorControl(pDescriptor, &control, &dwRevision);
  if (testsupport::IsWine() && (control & SE_DACL_PROTECTED) == 0) {
    ::LocalFree(pDescriptor);
    GTEST_SKIP() << "Wine keeps a file's access list only as POSIX permission bits";
  }
  ASSERT_NE(nullptr, pAcl);
  EXPECT_NE(0, control & SE_DACL_PROTECTED) << "nothing inherited from the folder";
  CDescriptor trusted(
      kCaller, {{kCaller, 0, 0}, {WinLocalSystemSid, 0, 0}, {WinBuiltinAdministratorsSid, 0, 0}});
  for (DWORD i = 0; i < pAcl->AceCount; ++i) {
    void* pAce = nullptr;
    ASSERT_TRUE(::GetAce(pAcl, i, &pAce));
    auto* pAllowed = static_cast<ACCESS_ALLOWED_ACE*>(pAce);
    const PSID pSid = reinterpret_cast<PSID>(&pAllowed->SidStart);
    BYTE system[SECURITY_MAX_SID_SIZE];
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD dwSize = sizeof(system);
    ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &dwSize);
    dwSize = sizeof(admins);
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &dwSize);
    PSID pOwner = nullptr;
    BOOL bDefaulted = FALSE;
    ::GetSecurityDescriptorOwner(trusted.Get(), &pOwner, &bDefaulted);
    EXPECT_TRUE(::EqualSid(pSid, pOwner) || ::EqualSid(pSid, system) || ::EqualSid(pSid, admins))
        << "entry " << i << " admits another account";
  }
  ::LocalFree(pDescriptor);
}

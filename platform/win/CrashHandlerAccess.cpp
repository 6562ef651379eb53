// Whether a dump folder is private, from its security descriptor: its owner and the rights its
// access list grants; and the access list of a new dump file. Fixed buffers only, as the crash
// handler needs.
#include "platform/win/CrashHandlerAccess.h"

#include <aclapi.h>

#include <initializer_list>

#include "platform/CrashHandler.h"

namespace Base::platform {

namespace {

// Rights that let a holder take entries of others out of a folder (remove or rename them) or
// change who may. Adding files (FILE_ADD_FILE, GENERIC_WRITE) is not among them: the dump's
// own access list keeps whoever added a file away from the dump. Nor is DELETE on the folder
// itself, which renames the folder with the dumps inside, out of their reach as well.
constexpr ACCESS_MASK kChangingRights =
    FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | MAXIMUM_ALLOWED;

// The SIDs that may change the folder without making it less private: the caller's own user,
// the system account and the administrators (who may take any folder anyway), and the
// placeholder for a child's creator.
class CTrustedSids {
 public:
  CTrustedSids() {
    HANDLE hToken = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
      DWORD dwSize = 0;
      m_bUser = ::GetTokenInformation(hToken, TokenUser, m_user, sizeof(m_user), &dwSize) != FALSE;
      ::CloseHandle(hToken);
    }
    Make(WinLocalSystemSid, m_system);
    Make(WinBuiltinAdministratorsSid, m_admins);
    Make(WinCreatorOwnerSid, m_creator);
  }

  bool Valid() const { return m_bUser; }
  bool IsUser(PSID pSid) const {
    return m_bUser && ::EqualSid(pSid, reinterpret_cast<const TOKEN_USER*>(m_user)->User.Sid);
  }
  // The owner may be the caller or an account that controls the machine.
  bool MayOwn(PSID pSid) const {
    return IsUser(pSid) || ::EqualSid(pSid, Sid(m_system)) || ::EqualSid(pSid, Sid(m_admins));
  }
  bool MayChange(PSID pSid) const { return MayOwn(pSid) || ::EqualSid(pSid, Sid(m_creator)); }
  PSID User() const {
    return m_bUser ? reinterpret_cast<const TOKEN_USER*>(m_user)->User.Sid : nullptr;
  }
  PSID System() const { return Sid(m_system); }
  PSID Administrators() const { return Sid(m_admins); }

 private:
  // The system's calls take SIDs they only read as writable pointers.
  static PSID Sid(const BYTE* pSid) { return const_cast<BYTE*>(pSid); }

  static void Make(WELL_KNOWN_SID_TYPE type, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) {
    DWORD dwSize = sizeof(sid);
    if (!::CreateWellKnownSid(type, nullptr, sid, &dwSize)) sid[0] = 0;
  }

  alignas(8) BYTE m_user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  bool m_bUser = false;
  alignas(8) BYTE m_system[SECURITY_MAX_SID_SIZE] = {};
  alignas(8) BYTE m_admins[SECURITY_MAX_SID_SIZE] = {};
  alignas(8) BYTE m_creator[SECURITY_MAX_SID_SIZE] = {};
};

// False when an entry of the list grants another account a right to change the folder. Deny
// entries only take rights away; entries that apply to the folder's children only
// (inherit-only) do not reach the folder. An allow entry of a kind not read here counts against
// the folder.
bool AdmitsNoOtherWriter(PACL pDacl, const CTrustedSids& trusted) {
  for (DWORD i = 0; i < pDacl->AceCount; ++i) {
    void* pAce = nullptr;
    if (!::GetAce(pDacl, i, &pAce)) return false;
    const auto* pHeader = static_cast<const ACE_HEADER*>(pAce);
    if ((pHeader->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (pHeader->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (pHeader->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* pAllowed = static_cast<ACCESS_ALLOWED_ACE*>(pAce);
    if ((pAllowed->Mask & kChangingRights) == 0) continue;
    if (!trusted.MayChange(reinterpret_cast<PSID>(&pAllowed->SidStart))) return false;
  }
  return true;
}

}  // namespace

namespace crash {

bool IsPrivateFolderDescriptor(PSECURITY_DESCRIPTOR pDescriptor) {
  const CTrustedSids trusted;
  if (!trusted.Valid()) return false;
  PSID pOwner = nullptr;
  BOOL bOwnerDefaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(pDescriptor, &pOwner, &bOwnerDefaulted) || pOwner == nullptr ||
      !trusted.MayOwn(pOwner)) {
    return false;
  }
  BOOL bPresent = FALSE;
  BOOL bDefaulted = FALSE;
  PACL pDacl = nullptr;
  if (!::GetSecurityDescriptorDacl(pDescriptor, &bPresent, &pDacl, &bDefaulted) || !bPresent ||
      pDacl == nullptr) {
    return false;
  }
  return AdmitsNoOtherWriter(pDacl, trusted);
}

CPrivateFileSecurity::CPrivateFileSecurity() {
  const CTrustedSids trusted;
  if (!trusted.Valid()) return;
  auto* pAcl = reinterpret_cast<PACL>(m_acl);
  if (!::InitializeAcl(pAcl, sizeof(m_acl), ACL_REVISION)) return;
  for (PSID pSid : {trusted.User(), trusted.System(), trusted.Administrators()}) {
    if (!::IsValidSid(pSid) || !::AddAccessAllowedAce(pAcl, ACL_REVISION, FILE_ALL_ACCESS, pSid))
      return;
  }
  PSECURITY_DESCRIPTOR pDescriptor = m_descriptor;
  if (!::InitializeSecurityDescriptor(pDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(pDescriptor, TRUE, pAcl, FALSE) ||
      !::SetSecurityDescriptorControl(pDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return;
  }
  m_attributes.nLength = sizeof(m_attributes);
  m_attributes.lpSecurityDescriptor = pDescriptor;
  m_attributes.bInheritHandle = FALSE;
  m_bValid = true;
}

}  // namespace crash

// The folder's descriptor as the system reports it, judged by IsPrivateFolderDescriptor.
bool SafeIsPrivateDir(const char* pszPath) {
  if (!SafeIsDir(pszPath)) return false;
  alignas(8) BYTE descriptor[16384];
  DWORD dwNeeded = 0;
  const SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (!::GetFileSecurityA(pszPath, info, descriptor, sizeof(descriptor), &dwNeeded)) return false;
  return crash::IsPrivateFolderDescriptor(descriptor);
}

}  // namespace Base::platform

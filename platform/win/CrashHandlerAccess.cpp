// Whether a dump folder is private, from its security descriptor: its owner and the rights its
// access list grants. Fixed buffers only, as the crash handler needs.
#include <windows.h>

#include <aclapi.h>

#include "platform/CrashHandler.h"

namespace Base::platform {

namespace {

// Rights that let a holder put files into a folder, take them out or change who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                        FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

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

// A folder is private when the caller, the system account or the administrators own it and its
// access list grants no other account a right to add, remove or rename entries or to change
// the list. A folder without an access list (everyone may do everything) is not private.
bool SafeIsPrivateDir(const char* pszPath) {
  if (!SafeIsDir(pszPath)) return false;
  const CTrustedSids trusted;
  if (!trusted.Valid()) return false;
  alignas(8) BYTE descriptor[16384];
  DWORD dwNeeded = 0;
  const SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (!::GetFileSecurityA(pszPath, info, descriptor, sizeof(descriptor), &dwNeeded)) return false;
  PSID pOwner = nullptr;
  BOOL bOwnerDefaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &pOwner, &bOwnerDefaulted) || pOwner == nullptr ||
      !trusted.MayOwn(pOwner)) {
    return false;
  }
  BOOL bPresent = FALSE;
  BOOL bDefaulted = FALSE;
  PACL pDacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &bPresent, &pDacl, &bDefaulted) || !bPresent ||
      pDacl == nullptr) {
    return false;
  }
  return AdmitsNoOtherWriter(pDacl, trusted);
}

}  // namespace Base::platform

// The pipes' access list: the process token's user and LocalSystem, all rights.
#include "platform/win/PipeSecurity.h"

#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

// The user SID of the process token (not of a thread's impersonation token) in a TOKEN_USER.
std::vector<BYTE> ProcessTokenUser() {
  HANDLE hToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) return {};
  const CUniqueHandle token(hToken);
  DWORD dwSize = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &dwSize);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || dwSize == 0) return {};
  std::vector<BYTE> user(dwSize);
  if (!::GetTokenInformation(token.Get(), TokenUser, user.data(), dwSize, &dwSize)) return {};
  return user;
}

}  // namespace

CPipeSecurity::CPipeSecurity() : m_user(ProcessTokenUser()), m_bBuilt(Build()) {}

SECURITY_ATTRIBUTES* CPipeSecurity::Attributes() { return m_bBuilt ? &m_attributes : nullptr; }

bool CPipeSecurity::Build() {
  if (m_user.empty()) return false;
  PSID pUser = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
  alignas(8) BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD dwSystemSize = sizeof(system);
  if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &dwSystemSize)) return false;
  // A process that runs as the system itself gets one entry.
  const bool bUserIsSystem = ::EqualSid(pUser, system) != FALSE;
  DWORD dwAclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(pUser);
  if (!bUserIsSystem) dwAclSize += sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(system);
  // ACLs are DWORD-aligned.
  m_acl.assign((dwAclSize + 3) & ~DWORD{3}, 0);
  auto* pAcl = reinterpret_cast<PACL>(m_acl.data());
  if (!::InitializeAcl(pAcl, static_cast<DWORD>(m_acl.size()), ACL_REVISION)) return false;
  if (!::AddAccessAllowedAce(pAcl, ACL_REVISION, FILE_ALL_ACCESS, pUser)) return false;
  if (!bUserIsSystem && !::AddAccessAllowedAce(pAcl, ACL_REVISION, FILE_ALL_ACCESS, system))
    return false;
  if (!::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!::SetSecurityDescriptorDacl(&m_descriptor, TRUE, pAcl, FALSE)) return false;
  m_attributes.nLength = sizeof(m_attributes);
  m_attributes.lpSecurityDescriptor = &m_descriptor;
  m_attributes.bInheritHandle = FALSE;
  return true;
}

}  // namespace Base::platform

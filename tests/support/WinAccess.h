// Who may use a kernel object, as the system reports it: the access list of a handle's object
// read back entry by entry, and the SIDs the tests compare it with. Windows only.
#pragma once

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

// The text form of a SID ("S-1-5-18"); empty when it cannot be converted.
inline std::string SidText(PSID pSid) {
  char* pszSid = nullptr;
  if (!::ConvertSidToStringSidA(pSid, &pszSid)) return "";
  std::string text(pszSid);
  ::LocalFree(pszSid);
  return text;
}

// The user SID of this process's token, as text; empty on failure.
inline std::string ProcessUserSid() {
  HANDLE hToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) return "";
  alignas(8) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD dwSize = 0;
  const BOOL bOk = ::GetTokenInformation(hToken, TokenUser, buffer, sizeof(buffer), &dwSize);
  ::CloseHandle(hToken);
  return bOk ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "";
}

// One entry of an access list: "allow" or "deny" (or the type number of any other kind), the
// rights in hexadecimal and the SID, as in "allow 0x1f01ff S-1-5-18".
inline std::string EntryText(const void* pAce) {
  const auto* pHeader = static_cast<const ACE_HEADER*>(pAce);
  std::string kind = std::to_string(pHeader->AceType);
  if (pHeader->AceType == ACCESS_ALLOWED_ACE_TYPE) kind = "allow";
  if (pHeader->AceType == ACCESS_DENIED_ACE_TYPE) kind = "deny";
  if (pHeader->AceType != ACCESS_ALLOWED_ACE_TYPE && pHeader->AceType != ACCESS_DENIED_ACE_TYPE)
    return kind;
  // Allow and deny entries share one layout.
  auto* pEntry = const_cast<ACCESS_ALLOWED_ACE*>(static_cast<const ACCESS_ALLOWED_ACE*>(pAce));
  char szMask[16];
  ::wsprintfA(szMask, "0x%lx", static_cast<unsigned long>(pEntry->Mask));
  return kind + " " + szMask + " " + SidText(reinterpret_cast<PSID>(&pEntry->SidStart));
}

struct AccessList {
  bool bRead = false;                // the object's descriptor could be read from the handle
  bool bPresent = false;             // it holds an access list (none: everyone may do everything)
  std::vector<std::string> entries;  // EntryText of each entry, sorted
};

// The access list of the object behind hObject (a handle with READ_CONTROL).
inline AccessList ReadAccessList(HANDLE hObject) {
  AccessList list;
  PACL pDacl = nullptr;
  PSECURITY_DESCRIPTOR pDescriptor = nullptr;
  if (::GetSecurityInfo(hObject, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &pDacl, nullptr, &pDescriptor) != ERROR_SUCCESS) {
    return list;
  }
  list.bRead = true;
  list.bPresent = pDacl != nullptr;
  for (DWORD i = 0; pDacl != nullptr && i < pDacl->AceCount; ++i) {
    void* pAce = nullptr;
    if (::GetAce(pDacl, i, &pAce)) list.entries.push_back(EntryText(pAce));
  }
  ::LocalFree(pDescriptor);
  std::sort(list.entries.begin(), list.entries.end());
  return list;
}

// What a pipe of this process's own must allow: its user and the system, all rights, nobody else.
inline std::vector<std::string> OwnerAndSystemOnly() {
  std::vector<std::string> entries = {"allow 0x1f01ff " + ProcessUserSid(),
                                      "allow 0x1f01ff S-1-5-18"};
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace testsupport

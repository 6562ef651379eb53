// The security attributes of the pipes this process creates: an access list that allows the
// process's own user and the system all rights and nobody else, in place of the system's default
// list, which lets Everyone and the anonymous account read a pipe.
#pragma once

#include <windows.h>

#include <vector>

namespace Base::platform {

// Built from the process token when constructed; not copied or moved (the descriptor points into
// the object's own buffers). Any thread.
class CPipeSecurity {
 public:
  CPipeSecurity();
  CPipeSecurity(const CPipeSecurity&) = delete;
  CPipeSecurity& operator=(const CPipeSecurity&) = delete;

  // The attributes to create a pipe with; null when the token's user could not be read or the
  // list not built, and then no pipe is to be created: the default list would let others in.
  SECURITY_ATTRIBUTES* Attributes();

 private:
  bool Build();

  std::vector<BYTE> m_user;  // TOKEN_USER of the process token
  std::vector<BYTE> m_acl;
  SECURITY_DESCRIPTOR m_descriptor{};
  SECURITY_ATTRIBUTES m_attributes{};
  bool m_bBuilt;
};

}  // namespace Base::platform

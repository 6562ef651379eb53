// Who may change a dump folder and who may reach a dump file, from security descriptors.
// Private to platform/win. Fixed buffers only, as the crash handler needs.
#pragma once

#include <windows.h>

namespace Base::platform::crash {

// True when a folder with this descriptor is private for the calling process: its owner is
// the caller, the system account or the administrators, and its access list lets no other
// account remove or rename entries there or change the folder's access list or owner. Others
// may be allowed to add files (as every folder below a drive root lets authenticated users):
// the dump gets an access list of its own (MakePrivateFileSecurity) that they cannot change,
// so they can neither read it nor take it away. Inherit-only entries do not reach the folder;
// deny entries only take rights away; an allow entry of a kind not read here, or no access
// list at all, counts against the folder.
bool IsPrivateFolderDescriptor(PSECURITY_DESCRIPTOR pDescriptor);

// The security of a new dump file: full access for the caller, the system account and the
// administrators, nobody else, nothing inherited from the folder.
class CPrivateFileSecurity {
 public:
  CPrivateFileSecurity();
  CPrivateFileSecurity(const CPrivateFileSecurity&) = delete;
  CPrivateFileSecurity& operator=(const CPrivateFileSecurity&) = delete;

  // The attributes to create the file with; null when the descriptor could not be built (the
  // file must then not be created).
  SECURITY_ATTRIBUTES* Attributes() { return m_bValid ? &m_attributes : nullptr; }

 private:
  bool m_bValid = false;
  SECURITY_ATTRIBUTES m_attributes = {};
  alignas(8) BYTE m_descriptor[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
  alignas(8) BYTE m_acl[512] = {};
};

}  // namespace Base::platform::crash

#include <objbase.h>

#include <cstring>

#include "platform/Guid.h"

namespace Base::platform {

bool CreateGuidFields(SGuidFields* pGuid) {
  static_assert(sizeof(GUID) == sizeof(SGuidFields), "the record matches the system's GUID");
  GUID guid;
  if (FAILED(::CoCreateGuid(&guid))) return false;
  std::memcpy(pGuid, &guid, sizeof(guid));
  return true;
}

}  // namespace Base::platform

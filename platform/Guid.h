// New globally unique identifiers.
#pragma once

#include <cstdint>

namespace Base::platform {

// The fields of a GUID as the system's record holds them.
struct SGuidFields {
  uint32_t iData1;
  uint16_t iData2;
  uint16_t iData3;
  uint8_t aData4[8];
};

// A new identifier: the system's own (CoCreateGuid) on Windows, a random RFC 4122 version 4
// identifier elsewhere. False when the system gives none. Safe from any thread.
bool CreateGuidFields(SGuidFields* pGuid);

}  // namespace Base::platform

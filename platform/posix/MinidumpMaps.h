// The process's mappings as /proc/self/maps lists them, and safe reads of its own memory.
// Private to the minidump writer; everything here is signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Base::platform::crash {

struct Mapping {
  uint64_t iStart;
  uint64_t iEnd;
  uint64_t iOffset;
  uint64_t iInode;
  bool bRead;
  bool bWrite;
  bool bExec;
  bool bPrivate;
  const char* pszPath;  // points into the maps text; not NUL-terminated
  size_t iPathLen;
};

// The number of lines of a maps text: an upper bound of its mappings.
size_t CountLines(const char* pText, size_t iLen);
// Parses up to iCapacity mappings; returns how many were stored.
size_t ParseMaps(const char* pText, size_t iLen, Mapping* pOut, size_t iCapacity);
// The mapping that holds iAddress, or null.
const Mapping* FindMapping(const Mapping* pMappings, size_t iCount, uint64_t iAddress);

// Copies iSize bytes of this process's memory at iAddress; false (instead of a fault) when
// any of it is not readable.
bool SafeReadMemory(void* pDest, uint64_t iAddress, size_t iSize);

// The GNU build id of the ELF image whose header is mapped at iBase; its length (at most
// iCapacity), 0 when there is none.
size_t ReadBuildId(uint64_t iBase, uint8_t* pOut, size_t iCapacity);

}  // namespace Base::platform::crash

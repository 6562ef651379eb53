#include "platform/posix/MinidumpMaps.h"

#include <elf.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace Base::platform::crash {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint64_t ParseHex(const char*& p, const char* pEnd) {
  uint64_t v = 0;
  for (int d; p < pEnd && (d = HexDigit(*p)) >= 0; ++p) v = (v << 4) | static_cast<uint64_t>(d);
  return v;
}

uint64_t ParseDec(const char*& p, const char* pEnd) {
  uint64_t v = 0;
  for (; p < pEnd && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
  return v;
}

void SkipSpaces(const char*& p, const char* pEnd) {
  while (p < pEnd && *p == ' ') ++p;
}

void SkipField(const char*& p, const char* pEnd) {
  while (p < pEnd && *p != ' ' && *p != '\n') ++p;
  SkipSpaces(p, pEnd);
}

// One line "start-end perms offset dev inode   path".
bool ParseLine(const char* p, const char* pEnd, Mapping* pOut) {
  std::memset(pOut, 0, sizeof(*pOut));
  pOut->iStart = ParseHex(p, pEnd);
  if (p >= pEnd || *p != '-') return false;
  ++p;
  pOut->iEnd = ParseHex(p, pEnd);
  SkipSpaces(p, pEnd);
  if (pEnd - p < 4) return false;
  pOut->bRead = p[0] == 'r';
  pOut->bWrite = p[1] == 'w';
  pOut->bExec = p[2] == 'x';
  pOut->bPrivate = p[3] == 'p';
  SkipField(p, pEnd);
  pOut->iOffset = ParseHex(p, pEnd);
  SkipSpaces(p, pEnd);
  SkipField(p, pEnd);  // device
  pOut->iInode = ParseDec(p, pEnd);
  SkipSpaces(p, pEnd);
  pOut->pszPath = p;
  pOut->iPathLen = static_cast<size_t>(pEnd - p);
  return pOut->iEnd > pOut->iStart;
}

}  // namespace

size_t CountLines(const char* pText, size_t iLen) {
  size_t n = 0;
  for (size_t i = 0; i < iLen; ++i) n += pText[i] == '\n' ? 1 : 0;
  return n + 1;
}

size_t ParseMaps(const char* pText, size_t iLen, Mapping* pOut, size_t iCapacity) {
  size_t iCount = 0;
  const char* p = pText;
  const char* pEnd = pText + iLen;
  while (p < pEnd && iCount < iCapacity) {
    const char* pLineEnd = static_cast<const char*>(std::memchr(p, '\n', pEnd - p));
    if (pLineEnd == nullptr) pLineEnd = pEnd;
    if (ParseLine(p, pLineEnd, &pOut[iCount])) ++iCount;
    p = pLineEnd + 1;
  }
  return iCount;
}

const Mapping* FindMapping(const Mapping* pMappings, size_t iCount, uint64_t iAddress) {
  for (size_t i = 0; i < iCount; ++i) {
    if (iAddress >= pMappings[i].iStart && iAddress < pMappings[i].iEnd) return &pMappings[i];
  }
  return nullptr;
}

bool SafeReadMemory(void* pDest, uint64_t iAddress, size_t iSize) {
  iovec local{pDest, iSize};
  iovec remote{reinterpret_cast<void*>(iAddress), iSize};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(iSize);
}

size_t ReadBuildId(uint64_t iBase, uint8_t* pOut, size_t iCapacity) {
  Elf64_Ehdr header;
  if (!SafeReadMemory(&header, iBase, sizeof(header))) return 0;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    return 0;
  }
  Elf64_Phdr phdrs[64];
  const size_t iPhnum = header.e_phnum < 64 ? header.e_phnum : 64;
  if (!SafeReadMemory(phdrs, iBase + header.e_phoff, iPhnum * sizeof(Elf64_Phdr))) return 0;
  // The load bias: where the first loadable segment's page landed.
  uint64_t iBias = 0;
  bool bFoundLoad = false;
  for (size_t i = 0; i < iPhnum && !bFoundLoad; ++i) {
    if (phdrs[i].p_type != PT_LOAD) continue;
    iBias = iBase - (phdrs[i].p_vaddr & ~static_cast<uint64_t>(0xfff));
    bFoundLoad = true;
  }
  if (!bFoundLoad) return 0;
  for (size_t i = 0; i < iPhnum; ++i) {
    if (phdrs[i].p_type != PT_NOTE) continue;
    uint8_t notes[4096];
    const size_t iSize = phdrs[i].p_filesz < sizeof(notes) ? phdrs[i].p_filesz : sizeof(notes);
    if (!SafeReadMemory(notes, iBias + phdrs[i].p_vaddr, iSize)) continue;
    size_t iPos = 0;
    while (iPos + sizeof(Elf64_Nhdr) <= iSize) {
      Elf64_Nhdr note;
      std::memcpy(&note, notes + iPos, sizeof(note));
      const size_t iName = (note.n_namesz + 3) & ~static_cast<size_t>(3);
      const size_t iDesc = (note.n_descsz + 3) & ~static_cast<size_t>(3);
      const size_t iNamePos = iPos + sizeof(note);
      if (iNamePos + iName + note.n_descsz > iSize) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(notes + iNamePos, "GNU", 4) == 0) {
        const size_t iLen = note.n_descsz < iCapacity ? note.n_descsz : iCapacity;
        std::memcpy(pOut, notes + iNamePos + iName, iLen);
        return iLen;
      }
      iPos = iNamePos + iName + iDesc;
    }
  }
  return 0;
}

}  // namespace Base::platform::crash

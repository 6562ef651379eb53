#include "platform/ModuleVersion.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cassert>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ModulePath.h"
#include "platform/posix/VersionNote.h"

// The library's own version note, in an allocated note section so that the linker lists it in
// a PT_NOTE segment the loader maps.
asm(BASE_VERSION_NOTE_ASM(".asciz \"" BASE_LIB_VERSION_TEXT "\"\n"
                          ".asciz \"" BASE_LIB_PRODUCT_NAME "\"\n"
                          ".asciz \"" BASE_LIB_FILE_DESCRIPTION "\"\n"));

namespace Base::platform {

namespace {

constexpr const char kOwner[] = BASE_VERSION_NOTE_OWNER;
constexpr uint32_t kType = 1;

struct SSearch {
  dev_t iDevice;
  ino_t iInode;
  std::vector<std::string> texts;
  bool bFound = false;
};

bool SameFile(const std::string& path, const SSearch& search) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_dev == search.iDevice &&
         st.st_ino == search.iInode;
}

size_t Align(size_t iSize, size_t iAlign) { return (iSize + iAlign - 1) / iAlign * iAlign; }

// Looks through one mapped note segment for the version note.
bool FindInSegment(const char* pStart, size_t iSize, size_t iAlign,
                   std::vector<std::string>* pTexts) {
  iAlign = iAlign == 8 ? 8 : 4;
  size_t iPos = 0;
  while (iPos + sizeof(ElfW(Nhdr)) <= iSize) {
    ElfW(Nhdr) header;
    std::memcpy(&header, pStart + iPos, sizeof(header));
    const size_t iName = iPos + sizeof(header);
    const size_t iDesc = iName + Align(header.n_namesz, iAlign);
    const size_t iNext = iDesc + Align(header.n_descsz, iAlign);
    if (iDesc > iSize || iDesc + header.n_descsz > iSize || iNext <= iPos) return false;
    if (header.n_type == kType && header.n_namesz == sizeof(kOwner) &&
        std::memcmp(pStart + iName, kOwner, sizeof(kOwner)) == 0) {
      pTexts->clear();
      const char* p = pStart + iDesc;
      const char* pEnd = p + header.n_descsz;
      while (p < pEnd) {
        const char* pNul = static_cast<const char*>(std::memchr(p, '\0', pEnd - p));
        if (pNul == nullptr) break;  // an unterminated last text is not taken
        pTexts->emplace_back(p, pNul);
        p = pNul + 1;
      }
      return true;
    }
    iPos = iNext;
  }
  return false;
}

int VisitModule(dl_phdr_info* pInfo, size_t, void* pData) {
  auto* pSearch = static_cast<SSearch*>(pData);
  const bool bMain = pInfo->dlpi_name == nullptr || pInfo->dlpi_name[0] == '\0';
  // The first entry without a name is the executable; others without one (the vDSO) have no
  // file.
  const std::string path = bMain ? GetExecutablePath() : std::string(pInfo->dlpi_name);
  if (!SameFile(path, *pSearch)) return 0;
  for (ElfW(Half) i = 0; i < pInfo->dlpi_phnum; ++i) {
    const ElfW(Phdr)& phdr = pInfo->dlpi_phdr[i];
    if (phdr.p_type != PT_NOTE) continue;
    const char* pStart = reinterpret_cast<const char*>(pInfo->dlpi_addr + phdr.p_vaddr);
    if (FindInSegment(pStart, phdr.p_memsz, phdr.p_align, &pSearch->texts)) {
      pSearch->bFound = true;
      return 1;
    }
  }
  return 0;
}

// The record of the note's texts in their order; a text the note lacks stays empty and reads as
// a value the system cannot find, as a missing string of a version resource does.
SModuleVersion RecordOf(const std::vector<std::string>& texts) {
  constexpr unsigned long kResourceTypeNotFound = 1813;
  SModuleVersion version;
  std::string* const apTexts[] = {&version.strFileVersion, &version.strProductName,
                                  &version.strFileDescription};
  for (size_t i = 0; i < texts.size() && i < std::size(apTexts); ++i) *apTexts[i] = texts[i];
  if (texts.size() < std::size(apTexts)) version.iError = kResourceTypeNotFound;
  return version;
}

}  // namespace

EModuleVersionRead ReadModuleVersion(const std::string& path, SModuleVersion* pVersion) {
  assert(pVersion != nullptr);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return EModuleVersionRead::kNone;
  SSearch search{st.st_dev, st.st_ino, {}, false};
  ::dl_iterate_phdr(&VisitModule, &search);
  if (!search.bFound) return EModuleVersionRead::kNone;
  *pVersion = RecordOf(search.texts);
  return EModuleVersionRead::kRead;
}

}  // namespace Base::platform

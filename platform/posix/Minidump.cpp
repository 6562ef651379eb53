// Writes the crashing process as a minidump. Runs inside the crash handler: memory comes from
// the kernel (mmap), files are read with raw calls, and the process's own memory reaches the
// file through write(), which reports unreadable pages (EFAULT) instead of faulting.
#include "platform/posix/Minidump.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/CrashHandler.h"
#include "platform/posix/CrashHandlerEnvTexts.h"
#include "platform/posix/CrashHandlerThreads.h"
#include "platform/posix/MinidumpFormat.h"
#include "platform/posix/MinidumpMaps.h"

namespace Base::platform::crash {

namespace md = minidump;

namespace {

constexpr size_t kArenaSize = 64u << 20;
constexpr size_t kMaxMapsText = 16u << 20;
constexpr size_t kMaxStatusText = 64u << 10;
constexpr size_t kMaxCpuInfoText = 4u << 20;
constexpr uint64_t kMaxStack = 256u << 10;
constexpr uint64_t kRedZone = 128;
// How far below its stack a thread's stack pointer may stand after an overflow: one frame's
// worth beyond the end of what may be mapped.
constexpr uint64_t kStackGapReach = 1u << 20;
// Large mappings in the full mode are mostly address-space reservations (sanitizer shadow,
// allocator arenas) that hold few pages: only their resident pages are written. Mappings
// beyond kReservation are reservations only and are left out.
constexpr uint64_t kLargeMapping = 64ull << 20;
constexpr uint64_t kReservation = 4ull << 30;
constexpr int kThreadAnswerMs = 500;
constexpr uint64_t kPage = 4096;

alignas(16) const char kZeros[kPage] = {};

// A bump allocator over one mapping; nothing is freed before the whole arena goes.
class CArena {
 public:
  explicit CArena(size_t iSize)
      : m_pBase(static_cast<char*>(SafeMapMemory(iSize))), m_iSize(m_pBase ? iSize : 0) {}
  ~CArena() { SafeUnmapMemory(m_pBase, m_iSize); }
  CArena(const CArena&) = delete;
  CArena& operator=(const CArena&) = delete;

  void* Alloc(size_t iBytes) {
    const size_t iStart = (m_iUsed + 15) & ~static_cast<size_t>(15);
    if (m_pBase == nullptr || iBytes > m_iSize - iStart) return nullptr;
    m_iUsed = iStart + iBytes;
    return m_pBase + iStart;
  }
  template <typename T>
  T* AllocArray(size_t iCount) {
    return static_cast<T*>(Alloc(iCount * sizeof(T)));
  }
  uint64_t Begin() const { return reinterpret_cast<uint64_t>(m_pBase); }
  uint64_t End() const { return Begin() + m_iSize; }

 private:
  char* m_pBase;
  size_t m_iSize;
  size_t m_iUsed = 0;
};

// Address ranges whose bytes the dump must not hold; written as zeros.
struct Exclusion {
  uint64_t iStart;
  uint64_t iEnd;
};

// The environment block the process started with: the kernel placed it at the top of the main
// thread's stack, and its texts stay there when the program unsets or replaces a variable.
Exclusion g_originalEnvironment = {0, 0};

// The environment's texts, wherever they live (the original block, the heap), merged where
// they touch: those in environ now, and every text setenv and putenv have handed to it before,
// which lives on after the variable was replaced or removed. Sorted by address.
size_t EnvironmentRanges(CArena& arena, Exclusion** ppOut) {
  size_t iEnviron = 0;
  for (char** pp = environ; pp != nullptr && *pp != nullptr; ++pp) ++iEnviron;
  const size_t iNoted = EnvironmentTextCount();
  Exclusion* pRanges = arena.AllocArray<Exclusion>(iEnviron + iNoted + 1);
  *ppOut = pRanges;
  if (pRanges == nullptr) return 0;
  for (size_t i = 0; i < iEnviron; ++i) {
    const uint64_t iStart = reinterpret_cast<uint64_t>(environ[i]);
    pRanges[i] = {iStart, iStart + std::strlen(environ[i]) + 1};
  }
  static_assert(sizeof(EnvTextRange) == sizeof(Exclusion), "one layout for both ranges");
  size_t iCount = iEnviron;
  EnvTextRange* pNoted = reinterpret_cast<EnvTextRange*>(pRanges + iCount);
  iCount += CopyEnvironmentTexts(pNoted, iNoted);
  if (g_originalEnvironment.iEnd > g_originalEnvironment.iStart) {
    pRanges[iCount++] = g_originalEnvironment;
  }
  std::sort(pRanges, pRanges + iCount,
            [](const Exclusion& a, const Exclusion& b) { return a.iStart < b.iStart; });
  size_t iMerged = 0;
  for (size_t i = 0; i < iCount; ++i) {
    if (iMerged > 0 && pRanges[i].iStart <= pRanges[iMerged - 1].iEnd) {
      if (pRanges[i].iEnd > pRanges[iMerged - 1].iEnd) pRanges[iMerged - 1].iEnd = pRanges[i].iEnd;
      continue;
    }
    pRanges[iMerged++] = pRanges[i];
  }
  return iMerged;
}

// Sequential output with positions as the format's relative addresses.
class CDumpFile {
 public:
  explicit CDumpFile(int iFd) : m_iFd(iFd) {}

  void SetExclusions(const Exclusion* pRanges, size_t iCount) {
    m_pExclusions = pRanges;
    m_iExclusions = iCount;
  }

  bool Ok() const { return m_bOk; }
  uint64_t Pos() const { return m_iPos; }
  uint32_t Rva() const { return static_cast<uint32_t>(m_iPos); }

  uint32_t Append(const void* pData, size_t iSize) {
    const uint32_t iRva = Rva();
    if (Put(pData, iSize, -1)) m_iPos += iSize;
    return iRva;
  }

  void Align(size_t iTo) {
    const size_t iPad = static_cast<size_t>((iTo - m_iPos % iTo) % iTo);
    if (iPad > 0) Append(kZeros, iPad);
  }

  // The process's own memory; unreadable pages and excluded ranges are written as zeros.
  uint32_t AppendMemory(uint64_t iAddress, uint64_t iSize) {
    const uint32_t iRva = Rva();
    const uint64_t iEnd = iAddress + iSize;
    for (size_t i = 0; i < m_iExclusions && m_bOk; ++i) {
      const Exclusion& x = m_pExclusions[i];
      if (x.iEnd <= iAddress || x.iStart >= iEnd) continue;
      if (x.iStart > iAddress) AppendReadable(iAddress, x.iStart - iAddress);
      const uint64_t iZeroEnd = x.iEnd < iEnd ? x.iEnd : iEnd;
      for (uint64_t p = x.iStart > iAddress ? x.iStart : iAddress; p < iZeroEnd;) {
        const uint64_t n = iZeroEnd - p < kPage ? iZeroEnd - p : kPage;
        Append(kZeros, static_cast<size_t>(n));
        p += n;
      }
      iAddress = iZeroEnd;
    }
    if (iAddress < iEnd) AppendReadable(iAddress, iEnd - iAddress);
    return iRva;
  }

  void WriteAt(uint64_t iOffset, const void* pData, size_t iSize) {
    Put(pData, iSize, static_cast<int64_t>(iOffset));
  }

 private:
  // Writes all bytes at the end (iOffset < 0) or at iOffset; false (and Ok() false) when the
  // file takes no more.
  bool Put(const void* pData, size_t iSize, int64_t iOffset) {
    const char* p = static_cast<const char*>(pData);
    while (m_bOk && iSize > 0) {
      const ssize_t n = iOffset < 0 ? ::write(m_iFd, p, iSize)
                                    : ::pwrite(m_iFd, p, iSize, static_cast<off_t>(iOffset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_bOk = false;
        break;
      }
      p += n;
      iSize -= static_cast<size_t>(n);
      if (iOffset >= 0) iOffset += n;
    }
    return m_bOk;
  }

  void AppendReadable(uint64_t iAddress, uint64_t iSize) {
    while (m_bOk && iSize > 0) {
      const size_t iChunk = static_cast<size_t>(iSize < (1u << 20) ? iSize : (1u << 20));
      // The raw call: a sanitizer's write() would check the bytes against its own view of
      // what may be read (red zones around stack variables) and abort the dump.
      const ssize_t n = ::syscall(SYS_write, m_iFd, iAddress, iChunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EFAULT) {
        const uint64_t iToPage = kPage - iAddress % kPage;
        const uint64_t iZeros = iToPage < iSize ? iToPage : iSize;
        Append(kZeros, static_cast<size_t>(iZeros));
        iAddress += iZeros;
        iSize -= iZeros;
        continue;
      }
      if (n <= 0) {
        m_bOk = false;
        break;
      }
      iAddress += static_cast<uint64_t>(n);
      iSize -= static_cast<uint64_t>(n);
      m_iPos += static_cast<uint64_t>(n);
    }
  }

  int m_iFd;
  uint64_t m_iPos = 0;
  bool m_bOk = true;
  const Exclusion* m_pExclusions = nullptr;
  size_t m_iExclusions = 0;
};

struct Text {
  const char* p = nullptr;
  size_t iLen = 0;
};

Text ReadFile(CArena& arena, const char* pszPath, size_t iMax) {
  Text text;
  char* pBuffer = static_cast<char*>(arena.Alloc(iMax));
  if (pBuffer == nullptr) return text;
  const int iFd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return text;
  size_t iLen = 0;
  while (iLen < iMax) {
    const ssize_t n = ::read(iFd, pBuffer + iLen, iMax - iLen);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    iLen += static_cast<size_t>(n);
  }
  ::close(iFd);
  text.p = pBuffer;
  text.iLen = iLen;
  return text;
}

// Decodes UTF-8 and hands each UTF-16 unit to emit; a byte that starts no valid sequence
// becomes U+FFFD.
template <typename Emit>
void ForEachUtf16Unit(const char* psz, size_t iLen, Emit&& emit) {
  size_t i = 0;
  while (i < iLen) {
    const unsigned char c = static_cast<unsigned char>(psz[i]);
    const size_t iMore = c < 0x80         ? 0
                         : (c >> 5) == 6  ? 1
                         : (c >> 4) == 14 ? 2
                         : (c >> 3) == 30 ? 3
                                          : 4;
    uint32_t cp = 0xfffd;
    size_t iUsed = 1;
    if (iMore == 0) {
      cp = c;
    } else if (iMore <= 3 && i + iMore < iLen) {
      uint32_t v = c & (0x3fu >> iMore);
      bool bOk = true;
      for (size_t k = 1; k <= iMore && bOk; ++k) {
        const unsigned char cc = static_cast<unsigned char>(psz[i + k]);
        bOk = (cc & 0xc0) == 0x80;
        v = (v << 6) | (cc & 0x3f);
      }
      if (bOk && v <= 0x10ffff) {
        cp = v;
        iUsed = iMore + 1;
      }
    }
    i += iUsed;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      emit(static_cast<uint16_t>(0xd800 + (cp >> 10)));
      emit(static_cast<uint16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      emit(static_cast<uint16_t>(cp));
    }
  }
}

// A MINIDUMP_STRING: byte length, UTF-16 text, a NUL unit.
uint32_t AppendString(CDumpFile& out, const char* psz, size_t iLen) {
  size_t iTotal = 0;
  ForEachUtf16Unit(psz, iLen, [&](uint16_t) { ++iTotal; });
  out.Align(4);
  const uint32_t iBytes = static_cast<uint32_t>(iTotal * 2);
  const uint32_t iRva = out.Append(&iBytes, sizeof(iBytes));
  uint16_t units[256];
  size_t iUnits = 0;
  ForEachUtf16Unit(psz, iLen, [&](uint16_t u) {
    units[iUnits++] = u;
    if (iUnits == 256) {
      out.Append(units, sizeof(units));
      iUnits = 0;
    }
  });
  units[iUnits++] = 0;
  out.Append(units, iUnits * 2);
  return iRva;
}

uint32_t ParseVersionPart(const char*& p) {
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
  if (*p == '.') ++p;
  return v;
}

size_t CountProcessors(const Text& cpuinfo) {
  size_t n = 0;
  static const char kKey[] = "processor";
  for (size_t i = 0; i + sizeof(kKey) - 1 <= cpuinfo.iLen; ++i) {
    if ((i == 0 || cpuinfo.p[i - 1] == '\n') &&
        std::memcmp(cpuinfo.p + i, kKey, sizeof(kKey) - 1) == 0) {
      ++n;
    }
  }
  return n;
}

md::LocationDescriptor WriteSystemInfo(CDumpFile& out, const Text& cpuinfo) {
  md::SystemInfo info;
  std::memset(&info, 0, sizeof(info));
  info.ProcessorArchitecture = md::kArchitectureAmd64;
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    info.VendorId[0] = b;
    info.VendorId[1] = d;
    info.VendorId[2] = c;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    uint32_t iFamily = (a >> 8) & 0xf;
    uint32_t iModel = (a >> 4) & 0xf;
    if (iFamily == 0xf) iFamily += (a >> 20) & 0xff;
    if (iFamily >= 6) iModel |= ((a >> 16) & 0xf) << 4;
    info.ProcessorLevel = static_cast<uint16_t>(iFamily);
    info.ProcessorRevision = static_cast<uint16_t>((iModel << 8) | (a & 0xf));
    info.VersionInformation = a;
    info.FeatureInformation = d;
  }
  const size_t iCpus = CountProcessors(cpuinfo);
  info.NumberOfProcessors = static_cast<uint8_t>(iCpus > 255 ? 255 : iCpus);
  info.PlatformId = md::kPlatformLinux;

  utsname names;
  std::memset(&names, 0, sizeof(names));
  ::uname(&names);
  const char* p = names.release;
  info.MajorVersion = ParseVersionPart(p);
  info.MinorVersion = ParseVersionPart(p);
  info.BuildNumber = ParseVersionPart(p);
  char szCsd[sizeof(names.sysname) + sizeof(names.release) + sizeof(names.version) +
             sizeof(names.machine) + 4];
  size_t iCsd = 0;
  for (const char* part : {names.sysname, names.release, names.version, names.machine}) {
    if (iCsd > 0) szCsd[iCsd++] = ' ';
    const size_t n = strnlen(part, sizeof(names.version));
    std::memcpy(szCsd + iCsd, part, n);
    iCsd += n;
  }
  info.CSDVersionRva = AppendString(out, szCsd, iCsd);
  out.Align(8);
  const uint32_t iRva = out.Append(&info, sizeof(info));
  return {static_cast<uint32_t>(sizeof(info)), iRva};
}

md::LocationDescriptor WriteRaw(CDumpFile& out, const Text& text) {
  out.Align(4);
  const uint32_t iRva = out.Append(text.p, text.iLen);
  return {static_cast<uint32_t>(text.iLen), iRva};
}

md::LocationDescriptor WriteMiscInfo(CDumpFile& out) {
  md::MiscInfo info;
  std::memset(&info, 0, sizeof(info));
  info.SizeOfInfo = sizeof(info);
  info.Flags1 = md::kMiscProcessId;
  info.ProcessId = static_cast<uint32_t>(::getpid());
  out.Align(4);
  return {static_cast<uint32_t>(sizeof(info)), out.Append(&info, sizeof(info))};
}

struct ModuleRange {
  uint64_t iBase;
  uint64_t iEnd;
  const Mapping* pFirst;
};

md::LocationDescriptor WriteModuleList(CDumpFile& out, CArena& arena, const Mapping* pMaps,
                                       size_t iMaps) {
  ModuleRange* pRanges = arena.AllocArray<ModuleRange>(iMaps + 1);
  size_t iModules = 0;
  char magic[4];
  for (size_t i = 0; pRanges != nullptr && i < iMaps; ++i) {
    const Mapping& m = pMaps[i];
    if (m.iPathLen == 0 || m.pszPath[0] != '/' || m.iOffset != 0 || !m.bRead) continue;
    if (!SafeReadMemory(magic, m.iStart, sizeof(magic)) || std::memcmp(magic, "\177ELF", 4) != 0) {
      continue;
    }
    ModuleRange& range = pRanges[iModules++];
    range.iBase = m.iStart;
    range.iEnd = m.iEnd;
    range.pFirst = &m;
    // The image's other segments follow it, mapped from the same file.
    for (size_t k = i + 1; k < iMaps; ++k) {
      const Mapping& n = pMaps[k];
      if (n.iInode != m.iInode || n.iPathLen != m.iPathLen ||
          std::memcmp(n.pszPath, m.pszPath, m.iPathLen) != 0 || n.iOffset == 0) {
        break;
      }
      range.iEnd = n.iEnd;
    }
  }
  md::Module* pModules = arena.AllocArray<md::Module>(iModules + 1);
  if (pModules == nullptr) iModules = 0;
  for (size_t i = 0; i < iModules; ++i) {
    md::Module& module = pModules[i];
    std::memset(&module, 0, sizeof(module));
    module.BaseOfImage = pRanges[i].iBase;
    module.SizeOfImage = static_cast<uint32_t>(pRanges[i].iEnd - pRanges[i].iBase);
    module.ModuleNameRva =
        AppendString(out, pRanges[i].pFirst->pszPath, pRanges[i].pFirst->iPathLen);
    uint8_t cv[4 + 64];
    const uint32_t iSignature = md::kCvSignatureElfBuildId;
    std::memcpy(cv, &iSignature, 4);
    const size_t iId = ReadBuildId(pRanges[i].iBase, cv + 4, sizeof(cv) - 4);
    if (iId > 0) {
      out.Align(4);
      module.CvRecord = {static_cast<uint32_t>(4 + iId), out.Append(cv, 4 + iId)};
    }
  }
  out.Align(4);
  const uint32_t iCount = static_cast<uint32_t>(iModules);
  const uint32_t iRva = out.Append(&iCount, sizeof(iCount));
  out.Append(pModules, iModules * sizeof(md::Module));
  return {static_cast<uint32_t>(4 + iModules * sizeof(md::Module)), iRva};
}

void FillContext(const ThreadRecord& record, md::ContextAmd64* pContext) {
  std::memset(pContext, 0, sizeof(*pContext));
  if (!record.bHasContext) {
    pContext->ContextFlags = md::kContextControl;
    pContext->Rsp = record.iSp;
    pContext->Rip = record.iPc;
    return;
  }
  const greg_t* g = record.gregs;
  pContext->ContextFlags = md::kContextControl | md::kContextInteger | md::kContextSegments;
  pContext->Rax = static_cast<uint64_t>(g[REG_RAX]);
  pContext->Rcx = static_cast<uint64_t>(g[REG_RCX]);
  pContext->Rdx = static_cast<uint64_t>(g[REG_RDX]);
  pContext->Rbx = static_cast<uint64_t>(g[REG_RBX]);
  pContext->Rsp = static_cast<uint64_t>(g[REG_RSP]);
  pContext->Rbp = static_cast<uint64_t>(g[REG_RBP]);
  pContext->Rsi = static_cast<uint64_t>(g[REG_RSI]);
  pContext->Rdi = static_cast<uint64_t>(g[REG_RDI]);
  pContext->R8 = static_cast<uint64_t>(g[REG_R8]);
  pContext->R9 = static_cast<uint64_t>(g[REG_R9]);
  pContext->R10 = static_cast<uint64_t>(g[REG_R10]);
  pContext->R11 = static_cast<uint64_t>(g[REG_R11]);
  pContext->R12 = static_cast<uint64_t>(g[REG_R12]);
  pContext->R13 = static_cast<uint64_t>(g[REG_R13]);
  pContext->R14 = static_cast<uint64_t>(g[REG_R14]);
  pContext->R15 = static_cast<uint64_t>(g[REG_R15]);
  pContext->Rip = static_cast<uint64_t>(g[REG_RIP]);
  pContext->EFlags = static_cast<uint32_t>(g[REG_EFL]);
  const uint64_t iSegments = static_cast<uint64_t>(g[REG_CSGSFS]);
  pContext->SegCs = static_cast<uint16_t>(iSegments & 0xffff);
  pContext->SegGs = static_cast<uint16_t>((iSegments >> 16) & 0xffff);
  pContext->SegFs = static_cast<uint16_t>((iSegments >> 32) & 0xffff);
  pContext->SegSs = static_cast<uint16_t>((iSegments >> 48) & 0xffff);
  if (record.bHasFp) {
    pContext->ContextFlags |= md::kContextFloatingPoint;
    std::memcpy(pContext->FltSave, record.fpregs, sizeof(pContext->FltSave));
    std::memcpy(&pContext->MxCsr, record.fpregs + 24, sizeof(pContext->MxCsr));
  }
}

// The writable mapping that starts above iAddress, at most kStackGapReach above it; null when
// there is none.
const Mapping* WritableMappingAbove(const Mapping* pMaps, size_t iMaps, uint64_t iAddress) {
  const Mapping* pAbove = nullptr;
  for (size_t i = 0; i < iMaps; ++i) {
    const Mapping& m = pMaps[i];
    if (m.iStart <= iAddress || m.iStart - iAddress > kStackGapReach) continue;
    if (pAbove == nullptr || m.iStart < pAbove->iStart) pAbove = &m;
  }
  return pAbove != nullptr && pAbove->bRead && pAbove->bWrite ? pAbove : nullptr;
}

// The part of a thread's stack the dump keeps: from just below the stack pointer (the red
// zone) up to the end of its mapping, at most kMaxStack bytes. After a stack overflow the
// pointer stands below the stack: in the guard page of a thread's stack, or, on the main
// thread, in the unmapped gap below its stack, which grows down. The stack is the mapping
// above it then.
bool StackRange(uint64_t iSp, const Mapping* pMaps, size_t iMaps, uint64_t* pStart,
                uint64_t* pSize) {
  if (iSp == 0) return false;
  const Mapping* pMap = FindMapping(pMaps, iMaps, iSp);
  if (pMap == nullptr) {
    pMap = WritableMappingAbove(pMaps, iMaps, iSp);
    if (pMap == nullptr) return false;
  } else if (!pMap->bRead) {
    pMap = FindMapping(pMaps, iMaps, pMap->iEnd);
    if (pMap == nullptr || !pMap->bRead) return false;
  }
  uint64_t iStart = (iSp - kRedZone) & ~static_cast<uint64_t>(15);
  if (iStart < pMap->iStart) iStart = pMap->iStart;
  uint64_t iEnd = pMap->iEnd;
  if (iEnd - iStart > kMaxStack) iEnd = iStart + kMaxStack;
  *pStart = iStart;
  *pSize = iEnd - iStart;
  return true;
}

struct ThreadStreams {
  md::LocationDescriptor threadList{};
  md::LocationDescriptor memoryList{};
  md::LocationDescriptor crashContext{};
};

ThreadStreams WriteThreads(CDumpFile& out, CArena& arena, const ThreadRecord* pRecords,
                           size_t iThreads, const Mapping* pMaps, size_t iMaps) {
  ThreadStreams streams;
  md::Thread* pThreads = arena.AllocArray<md::Thread>(iThreads + 1);
  md::MemoryDescriptor* pStacks = arena.AllocArray<md::MemoryDescriptor>(iThreads + 1);
  if (pThreads == nullptr || pStacks == nullptr) iThreads = 0;
  size_t iStacks = 0;
  md::ContextAmd64 context;
  for (size_t i = 0; i < iThreads; ++i) {
    md::Thread& thread = pThreads[i];
    std::memset(&thread, 0, sizeof(thread));
    thread.ThreadId = static_cast<uint32_t>(pRecords[i].iTid);
    FillContext(pRecords[i], &context);
    out.Align(16);
    thread.ThreadContext = {static_cast<uint32_t>(sizeof(context)),
                            out.Append(&context, sizeof(context))};
    if (i == 0) streams.crashContext = thread.ThreadContext;
    uint64_t iStart = 0;
    uint64_t iSize = 0;
    if (StackRange(context.Rsp, pMaps, iMaps, &iStart, &iSize)) {
      out.Align(16);
      thread.Stack.StartOfMemoryRange = iStart;
      thread.Stack.Memory = {static_cast<uint32_t>(iSize), out.AppendMemory(iStart, iSize)};
      pStacks[iStacks++] = thread.Stack;
    }
  }
  out.Align(4);
  uint32_t iCount = static_cast<uint32_t>(iThreads);
  streams.threadList = {static_cast<uint32_t>(4 + iThreads * sizeof(md::Thread)),
                        out.Append(&iCount, 4)};
  out.Append(pThreads, iThreads * sizeof(md::Thread));
  out.Align(4);
  iCount = static_cast<uint32_t>(iStacks);
  streams.memoryList = {static_cast<uint32_t>(4 + iStacks * sizeof(md::MemoryDescriptor)),
                        out.Append(&iCount, 4)};
  out.Append(pStacks, iStacks * sizeof(md::MemoryDescriptor));
  return streams;
}

md::LocationDescriptor WriteException(CDumpFile& out, const CrashInfo& crash,
                                      md::LocationDescriptor context) {
  md::ExceptionStream stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.ThreadId = static_cast<uint32_t>(crash.iTid);
  stream.ExceptionRecord.ExceptionCode = static_cast<uint32_t>(crash.iSignal);
  stream.ExceptionRecord.ExceptionFlags = static_cast<uint32_t>(crash.pInfo->si_code);
  // Only the fault signals carry an address; for others the field holds the sender.
  if (crash.iSignal != SIGABRT) {
    stream.ExceptionRecord.ExceptionAddress = reinterpret_cast<uint64_t>(crash.pInfo->si_addr);
  }
  stream.ThreadContext = context;
  out.Align(8);
  return {static_cast<uint32_t>(sizeof(stream)), out.Append(&stream, sizeof(stream))};
}

// Calls emit(start, size) for each range of the full-memory part, in address order.
template <typename Emit>
void ForEachFullRange(const Mapping* pMaps, size_t iMaps, const CArena& arena,
                      unsigned char* pResident, size_t iResidentSize, Emit&& emit) {
  for (size_t i = 0; i < iMaps; ++i) {
    const Mapping& m = pMaps[i];
    if (!m.bRead || !m.bWrite || !m.bPrivate) continue;
    if (m.iStart < arena.End() && arena.Begin() < m.iEnd) continue;  // the writer's scratch
    const uint64_t iSize = m.iEnd - m.iStart;
    if (iSize > kReservation) continue;
    if (iSize <= kLargeMapping || pResident == nullptr) {
      if (iSize <= kLargeMapping) emit(m.iStart, iSize);
      continue;
    }
    uint64_t iRunStart = 0;
    uint64_t iRunSize = 0;
    for (uint64_t iChunk = m.iStart; iChunk < m.iEnd;) {
      const uint64_t iPages =
          ((m.iEnd - iChunk) / kPage < iResidentSize) ? (m.iEnd - iChunk) / kPage : iResidentSize;
      if (::mincore(reinterpret_cast<void*>(iChunk), iPages * kPage, pResident) != 0) break;
      for (uint64_t p = 0; p < iPages; ++p) {
        const uint64_t iAddr = iChunk + p * kPage;
        if (pResident[p] & 1) {
          if (iRunSize == 0) iRunStart = iAddr;
          iRunSize += kPage;
        } else if (iRunSize > 0) {
          emit(iRunStart, iRunSize);
          iRunSize = 0;
        }
      }
      iChunk += iPages * kPage;
    }
    if (iRunSize > 0) emit(iRunStart, iRunSize);
  }
}

md::LocationDescriptor WriteFullMemory(CDumpFile& out, CArena& arena, const Mapping* pMaps,
                                       size_t iMaps) {
  const size_t iResidentSize = static_cast<size_t>(kLargeMapping / kPage);
  auto* pResident = static_cast<unsigned char*>(arena.Alloc(iResidentSize));
  uint64_t iRanges = 0;
  ForEachFullRange(pMaps, iMaps, arena, pResident, iResidentSize,
                   [&](uint64_t, uint64_t) { ++iRanges; });
  out.Align(8);
  const uint64_t iListPos = out.Pos();
  const uint64_t iDataRva = iListPos + 16 + iRanges * sizeof(md::MemoryDescriptor64);
  const uint64_t header[2] = {iRanges, iDataRva};
  const uint32_t iRva = out.Append(header, sizeof(header));
  uint64_t iWritten = 0;
  ForEachFullRange(pMaps, iMaps, arena, pResident, iResidentSize,
                   [&](uint64_t iStart, uint64_t iSize) {
                     if (iWritten++ >= iRanges) return;
                     const md::MemoryDescriptor64 descriptor{iStart, iSize};
                     out.Append(&descriptor, sizeof(descriptor));
                   });
  uint64_t iData = 0;
  ForEachFullRange(pMaps, iMaps, arena, pResident, iResidentSize,
                   [&](uint64_t iStart, uint64_t iSize) {
                     if (iData++ >= iRanges) return;
                     out.AppendMemory(iStart, iSize);
                   });
  return {static_cast<uint32_t>(16 + iRanges * sizeof(md::MemoryDescriptor64)), iRva};
}

}  // namespace

void RememberOriginalEnvironment() {
  // Fields 50 and 51 of /proc/self/stat: where the environment block starts and ends.
  char szText[4096];
  const int iFd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return;
  size_t iLen = 0;
  for (ssize_t n; iLen + 1 < sizeof(szText) &&
                  (n = ::read(iFd, szText + iLen, sizeof(szText) - 1 - iLen)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    iLen += static_cast<size_t>(n);
  }
  ::close(iFd);
  szText[iLen] = '\0';
  // The command name in parentheses may hold anything: count fields after its last ")".
  const char* p = std::strrchr(szText, ')');
  if (p == nullptr) return;
  uint64_t fields[52] = {};
  int iField = 2;  // the ")" ends field 2
  for (++p; *p != '\0' && iField < 51;) {
    while (*p == ' ') ++p;
    if (*p == '\0' || *p == '\n') break;
    ++iField;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
    fields[iField] = v;
    while (*p != ' ' && *p != '\0' && *p != '\n') ++p;
  }
  if (iField < 51 || fields[51] <= fields[50]) return;
  g_originalEnvironment = {fields[50], fields[51]};
}

bool WriteMinidump(int iFd, const CrashInfo& crash, bool bFullMemory) {
  // The other threads first, so that their stacks hold still while the rest is gathered.
  ThreadRecord* pRecords = nullptr;
  const size_t iThreads = CaptureThreads(crash.iTid, crash.pContext, kThreadAnswerMs, &pRecords);

  CArena arena(kArenaSize);
  const Text maps = ReadFile(arena, "/proc/self/maps", kMaxMapsText);
  const Text status = ReadFile(arena, "/proc/self/status", kMaxStatusText);
  const Text cpuinfo = ReadFile(arena, "/proc/cpuinfo", kMaxCpuInfoText);
  const size_t iMapCapacity = CountLines(maps.p, maps.iLen);
  Mapping* pMaps = arena.AllocArray<Mapping>(iMapCapacity);
  const size_t iMaps = pMaps != nullptr ? ParseMaps(maps.p, maps.iLen, pMaps, iMapCapacity) : 0;

  CDumpFile out(iFd);
  Exclusion* pExclusions = nullptr;
  const size_t iExclusions = EnvironmentRanges(arena, &pExclusions);
  out.SetExclusions(pExclusions, iExclusions);
  md::Directory directory[10];
  std::memset(directory, 0, sizeof(directory));
  const uint32_t iStreams = bFullMemory ? 10 : 9;
  md::Header header;
  std::memset(&header, 0, sizeof(header));
  out.Append(&header, sizeof(header));
  header.StreamDirectoryRva = out.Append(directory, iStreams * sizeof(md::Directory));

  size_t n = 0;
  directory[n++] = {md::kSystemInfoStream, WriteSystemInfo(out, cpuinfo)};
  directory[n++] = {md::kMiscInfoStream, WriteMiscInfo(out)};
  directory[n++] = {md::kLinuxCpuInfo, WriteRaw(out, cpuinfo)};
  directory[n++] = {md::kLinuxProcStatus, WriteRaw(out, status)};
  directory[n++] = {md::kLinuxMaps, WriteRaw(out, maps)};
  directory[n++] = {md::kModuleListStream, WriteModuleList(out, arena, pMaps, iMaps)};
  const ThreadStreams threads = WriteThreads(out, arena, pRecords, iThreads, pMaps, iMaps);
  directory[n++] = {md::kThreadListStream, threads.threadList};
  directory[n++] = {md::kMemoryListStream, threads.memoryList};
  directory[n++] = {md::kExceptionStream, WriteException(out, crash, threads.crashContext)};
  // Last: its data may reach past the 4 GiB that 32-bit addresses cover.
  if (bFullMemory)
    directory[n++] = {md::kMemory64ListStream, WriteFullMemory(out, arena, pMaps, iMaps)};

  header.Signature = md::kSignature;
  header.Version = md::kVersion;
  header.NumberOfStreams = static_cast<uint32_t>(n);
  header.TimeDateStamp = static_cast<uint32_t>(SafeTimeNow());
  out.WriteAt(0, &header, sizeof(header));
  out.WriteAt(header.StreamDirectoryRva, directory, n * sizeof(md::Directory));
  return out.Ok();
}

}  // namespace Base::platform::crash

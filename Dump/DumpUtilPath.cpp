// Dump file names, folders and retention, all run inside the crash handler: fixed buffers,
// raw directory reads, no heap.
#include <algorithm>
#include <cstring>

#include "Dump/DumpUtilInternal.h"
#include "platform/CrashHandler.h"

namespace Base::details {

namespace {

// Appends into a caller's fixed buffer; remembers an overflow instead of cutting silently.
class CFixedText {
 public:
  CFixedText(char* pBuffer, size_t iSize) : m_pBuffer(pBuffer), m_iSize(iSize) {
    if (m_iSize > 0) m_pBuffer[0] = '\0';
    m_bOk = m_iSize > 0;
  }
  CFixedText& Add(const char* psz, size_t iLen) {
    // The extra 1 is the terminating NUL: 8 bytes hold 7 characters. After one refused piece each
    // later one is refused too, even if it would fit, so a path never ends up with a part missing
    // in its middle.
    if (!m_bOk || m_iLen + iLen + 1 > m_iSize) {
      m_bOk = false;
      return *this;
    }
    std::memcpy(m_pBuffer + m_iLen, psz, iLen);
    m_iLen += iLen;
    m_pBuffer[m_iLen] = '\0';
    return *this;
  }
  CFixedText& Add(const char* psz) { return Add(psz, std::strlen(psz)); }
  bool Ok() const { return m_bOk; }
  size_t Length() const { return m_iLen; }
  const char* Text() const { return m_pBuffer; }

 private:
  char* m_pBuffer;
  size_t m_iSize;
  size_t m_iLen = 0;
  bool m_bOk;
};

// OR with 0x20 folds ASCII upper case to lower, so ".EXE" matches too. A name that is just ".exe"
// also matches, which leaves the caller an empty name.
bool EndsWithExe(const char* pszName, size_t iLen) {
  if (iLen < 4) return false;
  const char* p = pszName + iLen - 4;
  return p[0] == '.' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'x' && (p[3] | 0x20) == 'e';
}

void EnsureDir(const char* pszPath) {
  if (!platform::SafeIsDir(pszPath)) platform::SafeMakeDir(pszPath);
}

// Creates every missing folder along an absolute path.
void EnsureDirs(char* pszPath) {
  // Starting at the second character keeps the leading slash from being cut to an empty path.
  // "/a/b" makes "/a" in the loop and "/a/b" after it.
  for (char* p = pszPath + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    EnsureDir(pszPath);
    *p = '/';
  }
  EnsureDir(pszPath);
}

// The folder of the full mode without a folder setting: the per-user data folder of the
// product. Returns false when the environment names no home.
bool ProductDumpFolder(char* pszOut, size_t iSize) {
  CFixedText folder(pszOut, iSize);
  const char* pszData = platform::SafeGetEnv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is treated like an unset one and HOME decides.
  if (pszData != nullptr && pszData[0] == '/') {
    folder.Add(pszData);
  } else {
    const char* pszHome = platform::SafeGetEnv("HOME");
    if (pszHome == nullptr || pszHome[0] != '/') return false;
    folder.Add(pszHome).Add("/.local/share");
  }
  folder.Add("/Corvane");
  if (!folder.Ok()) return false;
  // EnsureDirs cuts the very buffer that folder appends to, but puts each slash back, so the next
  // Add continues at the right place.
  EnsureDirs(pszOut);
  folder.Add("/dump");
  if (!folder.Ok()) return false;
  EnsureDir(pszOut);
  return true;
}

struct DumpEntry {
  int64_t iMtimeNs;
  uint32_t iOrder;  // position in the listing: the first of equal times wins
  char szName[256];
};

bool IsDumpName(const char* pszName) { return std::strstr(pszName, ".dmp") != nullptr; }

// Appends "_N", N from 1 to 99.
void AddCounter(CFixedText& text, int iCounter) {
  // Two digits at most and no NUL, hence the Add with a length: 7 gives "_7", 42 gives "_42".
  char szCounter[3];
  size_t iLen = 0;
  if (iCounter >= 10) szCounter[iLen++] = static_cast<char>('0' + iCounter / 10);
  szCounter[iLen++] = static_cast<char>('0' + iCounter % 10);
  text.Add("_").Add(szCounter, iLen);
}

}  // namespace

void RemoveOldDumps(int iKeep, const char* pszFolder) {
  const size_t iKeepCount = iKeep < 0 ? 0 : static_cast<size_t>(iKeep);
  size_t iCount = 0;
  {
    platform::CSafeDirReader reader(pszFolder);
    if (!reader.IsOpen()) {
      platform::SafeMakeDir(pszFolder);
      return;
    }
    const char* pszName = nullptr;
    int64_t iMtime = 0;
    while (reader.Next(&pszName, &iMtime)) {
      if (IsDumpName(pszName)) ++iCount;
    }
  }
  // iCount still includes entries with equal times, so it is an upper bound: if it is within the
  // limit, nothing can be due for deletion.
  if (iCount <= iKeepCount) return;

  const size_t iBytes = iCount * sizeof(DumpEntry);
  auto* pEntries = static_cast<DumpEntry*>(platform::SafeMapMemory(iBytes));
  if (pEntries == nullptr) return;
  size_t iFilled = 0;
  {
    platform::CSafeDirReader reader(pszFolder);
    const char* pszName = nullptr;
    int64_t iMtime = 0;
    // The folder may change between the two passes. The bound on iFilled keeps dumps that appeared
    // since the count from being written past the mapping; if some vanished, iFilled just ends
    // lower.
    while (iFilled < iCount && reader.Next(&pszName, &iMtime)) {
      if (!IsDumpName(pszName)) continue;
      DumpEntry& entry = pEntries[iFilled];
      entry.iMtimeNs = iMtime;
      entry.iOrder = static_cast<uint32_t>(iFilled);
      std::strncpy(entry.szName, pszName, sizeof(entry.szName) - 1);
      ++iFilled;
    }
  }
  // std::sort is not stable, so iOrder has to settle equal times. It sorts in place, whereas
  // std::stable_sort may allocate from the heap.
  std::sort(pEntries, pEntries + iFilled, [](const DumpEntry& a, const DumpEntry& b) {
    return a.iMtimeNs != b.iMtimeNs ? a.iMtimeNs < b.iMtimeNs : a.iOrder < b.iOrder;
  });
  // Equal times: only the first one listed takes part; the others are neither counted nor
  // deleted.
  size_t iUnique = 0;
  // Compacts in place, which works because iUnique never passes i: times 5, 5, 8 become 5, 8.
  for (size_t i = 0; i < iFilled; ++i) {
    if (iUnique > 0 && pEntries[iUnique - 1].iMtimeNs == pEntries[i].iMtimeNs) continue;
    if (iUnique != i) pEntries[iUnique] = pEntries[i];
    ++iUnique;
  }
  // The first condition guards the unsigned subtraction, since dropping equal times can bring
  // iUnique below iKeepCount. With 5 entries and 2 to keep, indexes 0 to 2 go, the oldest three.
  for (size_t i = 0; iUnique > iKeepCount && i < iUnique - iKeepCount; ++i) {
    char szPath[4096 + 256];
    CFixedText path(szPath, sizeof(szPath));
    path.Add(pszFolder).Add("/").Add(pEntries[i].szName);
    if (path.Ok()) platform::SafeUnlink(szPath);
  }
  platform::SafeUnmapMemory(pEntries, iBytes);
}

bool BuildDumpPath(const DumpCrashSettings& settings, const char* pszExePath, int64_t tNow,
                   char* pszOut, size_t iOutSize) {
  if (pszOut == nullptr || iOutSize == 0) return false;
  // Emptied before the first check that can fail, so the early returns below leave no stale path.
  pszOut[0] = '\0';
  if (!settings.bPathUsable || pszExePath == nullptr) return false;

  // Folder and name of the executable: cut at the last separator of either kind.
  const char* pszSep = nullptr;
  for (const char* p = pszExePath; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') pszSep = p;
  }
  const size_t iExeLen = std::strlen(pszExePath);
  // Without a separator the name is empty and the whole text serves as the folder.
  // "/opt/a/tool.exe" gives the folder "/opt/a" and, after the cut below, the name "tool".
  const char* pszName = pszSep != nullptr ? pszSep + 1 : pszExePath + iExeLen;
  size_t iNameLen = std::strlen(pszName);
  if (EndsWithExe(pszName, iNameLen)) iNameLen -= 4;
  const size_t iExeFolderLen =
      pszSep != nullptr ? static_cast<size_t>(pszSep - pszExePath) : iExeLen;

  char szTime[15];
  FormatDumpTime(tNow, szTime);

  char szFolder[4096];
  CFixedText folder(szFolder, sizeof(szFolder));
  bool bRetain = true;  // the product folder keeps every dump
  int iKeep = 0;
  if (!settings.bFullDump) {
    if (settings.szPath[0] != '\0') {
      folder.Add(settings.szPath);
    } else {
      folder.Add(pszExePath, iExeFolderLen);
    }
    if (!folder.Ok()) return false;
    // The parent comes first because EnsureDir makes a single level and "/log" goes inside it.
    EnsureDir(szFolder);
    folder.Add("/log");
    if (!folder.Ok()) return false;
    // One less leaves room for the dump about to be written: a setting of 3 keeps 2 old ones. A
    // setting of 0 gives -1, which RemoveOldDumps takes as 0, and the new dump is still written.
    iKeep = settings.iCountSmall - 1;
  } else if (settings.szPath[0] != '\0') {
    folder.Add(settings.szPath);
    if (!folder.Ok()) return false;
    iKeep = settings.iCountFull - 1;
  } else if (ProductDumpFolder(szFolder, sizeof(szFolder))) {
    bRetain = false;
  } else {
    return false;
  }
  EnsureDir(szFolder);
  // Another user who may write into the folder could plant files there or remove ours.
  if (!platform::SafeIsPrivateDir(szFolder)) return false;
  // Runs after the folder check, so nothing is deleted in a refused folder, and before the new
  // file exists, so the new dump cannot be among those removed.
  if (bRetain) RemoveOldDumps(iKeep, szFolder);

  CFixedText out(pszOut, iOutSize);
  out.Add(szFolder).Add("/Dump_").Add(pszName, iNameLen).Add("_").Add(szTime).Add(".dmp");
  if (out.Ok()) return true;
  // A failed Add leaves the pieces that did fit, so the partial path is wiped.
  pszOut[0] = '\0';
  return false;
}

int CreateDumpFile(char* pszPath, size_t iSize) {
  static const char kExtension[] = ".dmp";
  const size_t iLen = std::strlen(pszPath);
  const size_t iExt = sizeof(kExtension) - 1;
  if (iLen < iExt || std::strcmp(pszPath + iLen - iExt, kExtension) != 0) return -1;
  char szStem[4096];
  if (iLen - iExt >= sizeof(szStem)) return -1;
  std::memcpy(szStem, pszPath, iLen - iExt);
  szStem[iLen - iExt] = '\0';
  for (int iTry = 0; iTry < 100; ++iTry) {
    char szCandidate[4096 + 16];
    CFixedText candidate(szCandidate, sizeof(szCandidate));
    candidate.Add(szStem);
    if (iTry > 0) AddCounter(candidate, iTry);
    candidate.Add(kExtension);
    // Checked before the file is created: otherwise a file could be left behind whose name does
    // not fit the caller's buffer.
    if (!candidate.Ok() || candidate.Length() >= iSize) return -1;
    bool bExists = false;
    const int iFile = platform::SafeCreateNewFile(szCandidate, &bExists);
    if (iFile >= 0) {
      std::memcpy(pszPath, szCandidate, candidate.Length() + 1);
      return iFile;
    }
    // Only a taken name is worth another number; a different failure ends the search at once.
    if (!bExists) return -1;
  }
  return -1;
}

}  // namespace Base::details

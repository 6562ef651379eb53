// The process-wide dump settings and the four exported functions.
#include "Base/DumpUtil.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "Dump/DumpUtilInternal.h"
#include "platform/CrashHandler.h"

namespace Base::DumpUtil {

namespace {

struct DumpSettings;
std::atomic<DumpSettings*> g_pDumpSettings{nullptr};

// The settings in fixed storage for the crash handler. Every field is atomic, so a handler
// that reads while a setter writes sees no torn value; the sequence count (odd while a setter
// writes) tells it whether the fields belong together.
struct CrashCopy {
  std::atomic<uint32_t> iSequence{0};
  std::atomic<bool> bFullDump{false};
  std::atomic<int> iCountFull{1};
  std::atomic<int> iCountSmall{3};
  std::atomic<bool> bPathUsable{true};
  std::atomic<size_t> iPathLen{0};
  std::atomic<char> szPath[sizeof(details::DumpCrashSettings::szPath)] = {};
};

// One per process, created at the first use of any setter, kept until unload. The members
// are the settings as callers set them; the crash copy mirrors them in fixed storage that the
// handler can read without a lock (a sequence count tells it when a setter was half way).
struct DumpSettings {
  bool m_bFullDump = false;
  std::string m_strDumpPath;
  std::map<bool, int> m_mapDumpCount{{true, 1}, {false, 3}};

  std::mutex m_publishMutex;  // orders setters among themselves; the handler never takes it
  CrashCopy m_crash;

  DumpSettings() {
    Publish();
    g_pDumpSettings.store(this, std::memory_order_release);
  }
  ~DumpSettings() { g_pDumpSettings.store(nullptr, std::memory_order_release); }

  // Copies the members into the crash copy; the caller holds m_publishMutex.
  void Publish() {
    constexpr auto kRelaxed = std::memory_order_relaxed;
    // Odd while writing; the acquire half keeps the stores below from moving above it.
    m_crash.iSequence.fetch_add(1, std::memory_order_acq_rel);
    m_crash.bFullDump.store(m_bFullDump, kRelaxed);
    m_crash.iCountFull.store(m_mapDumpCount[true], kRelaxed);
    m_crash.iCountSmall.store(m_mapDumpCount[false], kRelaxed);
    const bool bUsable = m_strDumpPath.size() < sizeof(m_crash.szPath);
    m_crash.bPathUsable.store(bUsable, kRelaxed);
    const size_t iLen = bUsable ? m_strDumpPath.size() : 0;
    for (size_t i = 0; i < iLen; ++i) m_crash.szPath[i].store(m_strDumpPath[i], kRelaxed);
    m_crash.iPathLen.store(iLen, kRelaxed);
    m_crash.iSequence.fetch_add(1, std::memory_order_release);  // even: done
  }
};

DumpSettings& Settings() {
  static std::mutex creationMutex;
  static DumpSettings* pSettings = nullptr;
  std::lock_guard<std::mutex> lock(creationMutex);
  if (pSettings == nullptr) {
    static DumpSettings settings;
    pSettings = &settings;
  }
  return *pSettings;
}

bool CrashTarget(platform::CrashDumpTarget* pTarget) {
  details::DumpCrashSettings settings;
  details::ReadDumpCrashSettings(&settings);
  char szExe[1040];
  if (!platform::SafeExePath(szExe, sizeof(szExe))) return false;
  pTarget->bFullMemory = settings.bFullDump;
  pTarget->file = platform::kNoSafeFile;
  if (!details::BuildDumpPath(settings, szExe, platform::SafeTimeNow(), pTarget->szPath,
                              sizeof(pTarget->szPath))) {
    return false;
  }
  pTarget->file = details::CreateDumpFile(pTarget->szPath, sizeof(pTarget->szPath));
  return pTarget->file != platform::kNoSafeFile;
}

}  // namespace

void SetDumpParam(bool bFullDump) {
  DumpSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.m_publishMutex);
  settings.m_bFullDump = bFullDump;
  settings.Publish();
}

void SetDumpPath(const char* pszPath) {
  if (pszPath == nullptr) return;
  DumpSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.m_publishMutex);
  settings.m_strDumpPath = pszPath;
  settings.Publish();
}

void SetDumpNumber(bool bFullDump, int iCount) {
  DumpSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.m_publishMutex);
  settings.m_mapDumpCount[bFullDump] = iCount;
  settings.Publish();
}

void RunCrashHandler() {
  Settings();
  details::PrepareDumpClock();
  platform::SetZoneChangeHook(&details::PrepareDumpClock);
  platform::InstallCrashHandler(&CrashTarget);
}

}  // namespace Base::DumpUtil

namespace Base::details {

void ReadDumpCrashSettings(DumpCrashSettings* pOut) {
  *pOut = DumpCrashSettings();
  DumpUtil::DumpSettings* pSettings = DumpUtil::g_pDumpSettings.load(std::memory_order_acquire);
  if (pSettings == nullptr) return;
  DumpUtil::CrashCopy& copy = pSettings->m_crash;
  constexpr auto kRelaxed = std::memory_order_relaxed;
  // Bounded: a crash inside a setter on this very thread would leave the count odd forever.
  // Without a consistent copy the folder is unknown, and no dump is written rather than one
  // into a folder that was never set.
  bool bConsistent = false;
  for (int iTry = 0; iTry < 10000 && !bConsistent; ++iTry) {
    const uint32_t iBefore = copy.iSequence.load(std::memory_order_acquire);
    if ((iBefore & 1) != 0) continue;  // a setter is half way: wait for it before copying
    pOut->bFullDump = copy.bFullDump.load(kRelaxed);
    pOut->iCountFull = copy.iCountFull.load(kRelaxed);
    pOut->iCountSmall = copy.iCountSmall.load(kRelaxed);
    pOut->bPathUsable = copy.bPathUsable.load(kRelaxed);
    size_t iLen = copy.iPathLen.load(kRelaxed);
    if (iLen >= sizeof(pOut->szPath)) iLen = sizeof(pOut->szPath) - 1;
    for (size_t i = 0; i < iLen; ++i) pOut->szPath[i] = copy.szPath[i].load(kRelaxed);
    pOut->szPath[iLen] = '\0';
    // A read-modify-write that changes nothing: its release half keeps the loads above it.
    const uint32_t iAfter = copy.iSequence.fetch_add(0, std::memory_order_acq_rel);
    bConsistent = iBefore == iAfter && (iBefore & 1) == 0;
  }
  if (!bConsistent) {
    pOut->bPathUsable = false;
    pOut->szPath[0] = '\0';
  }
}

}  // namespace Base::details

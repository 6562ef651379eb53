// The process-wide dump settings and the four exported functions.
#include "Base/DumpUtil.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Util/DumpUtilInternal.h"
#include "platform/CrashHandler.h"

namespace Base::DumpUtil {

namespace {

struct DumpSettings;
std::atomic<DumpSettings*> g_pDumpSettings{nullptr};

// One per process, created at the first use of any setter, kept until unload. The members
// are the settings as callers set them; the crash copy mirrors them in fixed storage that the
// handler can read without a lock (a sequence count tells it when a setter was half way).
struct DumpSettings {
  bool m_bFullDump = false;
  std::string m_strDumpPath;
  std::map<bool, int> m_mapDumpCount{{true, 1}, {false, 3}};

  std::mutex m_publishMutex;  // orders setters among themselves; the handler never takes it
  std::atomic<uint32_t> m_iSequence{0};
  details::DumpCrashSettings m_crash;

  DumpSettings() {
    Publish();
    g_pDumpSettings.store(this, std::memory_order_release);
  }
  ~DumpSettings() { g_pDumpSettings.store(nullptr, std::memory_order_release); }

  // Copies the members into the crash copy; the caller holds m_publishMutex.
  void Publish() {
    // Odd while writing; the acquire half keeps the writes below from moving above it.
    m_iSequence.fetch_add(1, std::memory_order_acq_rel);
    m_crash.bFullDump = m_bFullDump;
    m_crash.iCountFull = m_mapDumpCount[true];
    m_crash.iCountSmall = m_mapDumpCount[false];
    m_crash.bPathUsable = m_strDumpPath.size() < sizeof(m_crash.szPath);
    const size_t iLen = m_crash.bPathUsable ? m_strDumpPath.size() : 0;
    std::memcpy(m_crash.szPath, m_strDumpPath.data(), iLen);
    m_crash.szPath[iLen] = '\0';
    m_iSequence.fetch_add(1, std::memory_order_release);  // even: done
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
  return details::BuildDumpPath(settings, szExe, platform::SafeTimeNow(), pTarget->szPath,
                                sizeof(pTarget->szPath));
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
  platform::InstallCrashHandler(&CrashTarget);
}

}  // namespace Base::DumpUtil

namespace Base::details {

void ReadDumpCrashSettings(DumpCrashSettings* pOut) {
  *pOut = DumpCrashSettings();
  DumpUtil::DumpSettings* pSettings = DumpUtil::g_pDumpSettings.load(std::memory_order_acquire);
  if (pSettings == nullptr) return;
  // Bounded: a crash inside a setter on this very thread would leave the count odd forever;
  // the last copy is used then.
  for (int iTry = 0; iTry < 1000; ++iTry) {
    const uint32_t iBefore = pSettings->m_iSequence.load(std::memory_order_acquire);
    std::memcpy(static_cast<void*>(pOut), &pSettings->m_crash, sizeof(*pOut));
    // A read-modify-write that changes nothing: its release half keeps the copy above it.
    const uint32_t iAfter = pSettings->m_iSequence.fetch_add(0, std::memory_order_acq_rel);
    if (iBefore == iAfter && (iBefore & 1) == 0) break;
  }
  pOut->szPath[sizeof(pOut->szPath) - 1] = '\0';
}

}  // namespace Base::details

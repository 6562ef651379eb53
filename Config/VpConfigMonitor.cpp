/*
 * Runs a background thread that re-reads the settings file about once a second and switches stream
 * recording off, in file and field alike, once its allowed time has passed; the editing functions
 * at the end rewrite or query the same file. configFileMutex covers the file and the known
 * directories, while wakeMutex covers the sleeps and the pass counter. Starting sets the run flag
 * before the thread exists, as its loop tests the flag first; stopping clears it, wakes the
 * sleeper and joins.
 */
#include <atomic>
#include <chrono>
#include <cstdint>

#include "Base/FileUtil.h"
#include "Base/VpConfig.h"
#include "Config/VpConfigInternal.h"
#include "platform/ModulePath.h"
#include "Config/XmlDocument.h"
#include "platform/tilo.h"

using Base::details::LoadShared;
using Base::details::StoreShared;
using Base::platform::CXmlDocument;

namespace {

std::atomic<unsigned int> g_iSleepDivisor{1};

// Sleeps iMilliseconds, or less when the monitor is asked to stop meanwhile.
void MonitorSleep(unsigned int iMilliseconds) {
  Base::details::CVpConfigState& state = Base::details::VpConfigState();
  std::unique_lock<std::mutex> lock(state.wakeMutex);
  const unsigned int iDivisor = g_iSleepDivisor.load(std::memory_order_relaxed);
  // The predicate is tested before blocking and after each wake-up, so a stop requested earlier
  // returns at once and a notification from CountMonitorPass does not cut the sleep short. A
  // divisor of 0 counts as 1; 1000 with a divisor of 100 sleeps 10 ms.
  state.wake.wait_for(lock, std::chrono::milliseconds(iMilliseconds / (iDivisor ? iDivisor : 1)),
                      [] { return !LoadShared(CVpConfig::m_bIsStartThread); });
}

void CountMonitorPass() {
  Base::details::CVpConfigState& state = Base::details::VpConfigState();
  {
    std::lock_guard<std::mutex> lock(state.wakeMutex);
    ++state.iMonitorPasses;
  }
  state.wake.notify_all();
}

// The settings file the editing functions act on (the caller holds configFileMutex): the one
// the monitor or the last ReadConfigFile used, so a rewrite really reaches the file being
// followed; else the file above the executable's or the library's directory.
std::string EditedConfigFile(bool bExecutableFallback) {
  const Base::details::CVpConfigState& state = Base::details::VpConfigState();
  if (state.bMonitorDirKnown) return Base::details::ConfigFileOf(state.strMonitorDir);
  if (state.bLastReadDirKnown) return Base::details::ConfigFileOf(state.strLastReadDir);
  const std::string strModule = bExecutableFallback ? Base::platform::GetExecutablePath()
                                                    : Base::platform::GetOwnModulePath();
  return Base::details::ConfigFileOf(Base::GetclippingPath(strModule, 2));
}

// Loads the file and moves to the child strElement of config. False when either is missing.
bool OpenSetting(CXmlDocument& doc, const std::string& strPath, const char* pszElement) {
  doc.Load(strPath);
  return doc.FindElem("config") && doc.IntoElem() && doc.FindElem(pszElement);
}

}  // namespace

namespace Base::details {

void SetMonitorSleepDivisorForTest(unsigned int iDivisor) {
  g_iSleepDivisor.store(iDivisor, std::memory_order_relaxed);
}

uint64_t MonitorPassCount() {
  CVpConfigState& state = VpConfigState();
  std::lock_guard<std::mutex> lock(state.wakeMutex);
  return state.iMonitorPasses;
}

bool WaitForMonitorPasses(uint64_t iTarget, int iTimeoutMs) {
  CVpConfigState& state = VpConfigState();
  std::unique_lock<std::mutex> lock(state.wakeMutex);
  return state.wake.wait_for(lock, std::chrono::milliseconds(iTimeoutMs),
                             [&] { return state.iMonitorPasses >= iTarget; });
}

}  // namespace Base::details

void CVpConfig::WriteStreamOrLogCreateThread(std::string dir) {
  if (LoadShared(m_bIsStartThread)) return;
  {
    // Under the wake lock so a sleep that has just tested the flag cannot miss the change.
    std::lock_guard<std::mutex> lock(Base::details::VpConfigState().wakeMutex);
    StoreShared(m_bIsStartThread, true);
  }
  // A stop issued on the monitor thread itself skips the join and leaves the thread joinable;
  // assigning over a joinable std::thread would terminate the program.
  if (m_MonitorConfigfileThead.joinable()) m_MonitorConfigfileThead.join();
  try {
    m_MonitorConfigfileThead = std::thread(&CVpConfig::XmlFileDetect, std::move(dir));
  } catch (...) {
    // No thread: the flag must not claim a running monitor, or no later call could start one.
    StoreShared(m_bIsStartThread, false);
    throw;
  }
}

// The caller must not hold configFileMutex: the monitor takes it for its readings and once more
// before it ends, so the join could wait for ever.
void CVpConfig::WriteStreamOrLogDelThread() {
  if (!LoadShared(m_bIsStartThread)) return;
  Base::details::CVpConfigState& state = Base::details::VpConfigState();
  {
    std::lock_guard<std::mutex> lock(state.wakeMutex);
    StoreShared(m_bIsStartThread, false);
  }
  state.wake.notify_all();
  if (m_MonitorConfigfileThead.joinable() &&
      m_MonitorConfigfileThead.get_id() != std::this_thread::get_id()) {
    m_MonitorConfigfileThead.join();
  }
}

bool CVpConfig::GetIsThread() { return LoadShared(m_bIsStartThread); }

void CVpConfig::XmlFileDetect(std::string dir) {
  {
    TILO_Guard guard(&configFileMutex);
    Base::details::CVpConfigState& state = Base::details::VpConfigState();
    state.strMonitorDir = dir;
    state.bMonitorDirKnown = true;
  }
  int iNoted = 0;
  int64_t iNotedTick = 0;
  while (LoadShared(m_bIsStartThread)) {
    ReadConfigFile(dir);
    const int iSwitch = LoadShared(m_iIsWriteWholeStream);
    if (iSwitch != iNoted) {
      // A changed switch is not noted until m_bIsTimeBegin is set, so the allowed time runs from
      // the pass that first sees that flag, not from the edit of the file. Until then the file is
      // re-read every 600 ms.
      if (!LoadShared(m_bIsTimeBegin)) {
        MonitorSleep(600);
        CountMonitorPass();
        continue;
      }
      iNotedTick = TILO_GetTimeTick64();
      iNoted = iSwitch;
    }
    if (iSwitch != 1) {
      StoreShared(m_bIsTimeBegin, false);
      MonitorSleep(1000);
      CountMonitorPass();
      continue;
    }
    MonitorSleep(1000);
    const uint64_t iElapsed = static_cast<uint64_t>(TILO_GetTimeTick64() - iNotedTick);
    // Widened before multiplying: 36000 minutes make 2160000000 ms, more than an int holds.
    const uint64_t iEffective = static_cast<uint64_t>(
        static_cast<int64_t>(LoadShared(m_iXmlEffectiveTimeWholeStreamOrLog)) * 60 * 1000);
    // The switch is read again because a capture that outgrew its size cap may have cleared it
    // during the sleep.
    if (LoadShared(m_iIsWriteWholeStream) == 1 && iElapsed >= iEffective &&
        LoadShared(m_bIsStartThread)) {
      ReviseWriteStreamOrLogConfig();
    }
    CountMonitorPass();
  }
  TILO_Guard guard(&configFileMutex);
  Base::details::VpConfigState().bMonitorDirKnown = false;
}

void CVpConfig::ReviseWriteStreamOrLogConfig() {
  TILO_Guard guard(&configFileMutex);
  const std::string strPath = EditedConfigFile(true);
  CXmlDocument doc;
  doc.Load(strPath);
  if (!doc.FindElem("config") || !doc.IntoElem()) return;
  // Tested under the lock: when two threads ask at once, the second finds 0 and leaves the file
  // alone.
  if (LoadShared(m_iIsWriteWholeStream) != 1) return;
  if (!doc.FindElem("WriteWholeStreamOrLog")) return;
  doc.SetAttrib("write_whole_stream", "0");
  doc.Save(strPath);
  // File and field have to change together: with the field alone, the next reading would bring
  // back the file's 1.
  StoreShared(m_iIsWriteWholeStream, 0);
}

void CVpConfig::UpdateQualityAnalysTime(int cycle, int mediaConfig) {
  TILO_Guard guard(&configFileMutex);
  const std::string strPath = EditedConfigFile(false);
  CXmlDocument doc;
  if (!OpenSetting(doc, strPath, "qualityAnalys")) return;
  // A cycle of 0 is stored as -1, which the reader's positive check refuses, so a later reading
  // leaves the -1 in the field. mediaConfig goes only to the file here and reaches its field at
  // the next reading.
  const int iCycle = cycle != 0 ? cycle : -1;
  StoreShared(m_qualityAnalys_cycleTime, iCycle);
  doc.SetAttrib("cycle_time", iCycle);
  doc.SetAttrib("MediaConfig", mediaConfig);
  doc.Save(strPath);
}

int CVpConfig::GetCycle_time() {
  TILO_Guard guard(&configFileMutex);
  const std::string strPath = EditedConfigFile(false);
  CXmlDocument doc;
  if (OpenSetting(doc, strPath, "qualityAnalys")) {
    const int iCycle = Base::details::ParseNumber(doc.GetAttrib("cycle_time"));
    if (iCycle > 0) StoreShared(m_qualityAnalys_cycleTime, iCycle);
  }
  return LoadShared(m_qualityAnalys_cycleTime);
}

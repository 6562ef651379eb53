// State shared by the CVpConfig sources, and the test hooks of the monitor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "Base/VpConfig.h"
#include "Config/SharedField.h"
#include "Config/XmlDocument.h"

namespace Base::details {

struct CVpConfigState {
  // Guarded by CVpConfig::configFileMutex.
  std::string strMonitorDir;  // the running monitor's directory
  bool bMonitorDirKnown = false;
  std::string strLastReadDir;  // the directory of the last ReadConfigFile
  bool bLastReadDirKnown = false;
  // The last file read, parsed (its bytes are the document's): the monitor re-reads an
  // unchanged file every second, and the same bytes always give the same document.
  Base::platform::CXmlDocument cachedDocument;
  bool bCacheValid = false;
  std::string strReadBuffer;  // each reading's bytes, its storage kept from call to call

  // Wakes the monitor's sleeps when it is asked to stop, and tells waiting tests that a pass
  // has ended.
  std::mutex wakeMutex;
  std::condition_variable wake;
  uint64_t iMonitorPasses = 0;  // guarded by wakeMutex
};

// Built at load, destroyed at unload after the monitor has been stopped.
CVpConfigState& VpConfigState();

// The settings file of a directory: dir + "/Config_vp.xml".
std::string ConfigFileOf(const std::string& strDir);

// atoi as the settings file's numbers are read: leading blanks, an optional sign and the
// digits up to the first other character; no digits give 0; beyond the 32-bit range the
// value saturates at its limits.
int ParseNumber(const std::string& strText);

// Stores a field's new value so that readers on other threads see it without a race.
inline void StoreField(int& field, int iValue) { StoreShared(field, iValue); }

// Test hook: the monitor's sleeps last iMilliseconds / iDivisor (1, the default, in
// production); lets the tests run many passes in a second.
void SetMonitorSleepDivisorForTest(unsigned int iDivisor);

// Test hooks: the number of monitor passes completed so far, and a wait until it reaches
// iTarget (false after iTimeoutMs).
uint64_t MonitorPassCount();
bool WaitForMonitorPasses(uint64_t iTarget, int iTimeoutMs);

}  // namespace Base::details

// The steps of basetool demo; each prints what it did and returns whether it worked.
#pragma once

#include <cstdint>
#include <string>

#include "Base/VpConfig.h"

namespace basetool {

// What the settings step prepared for the pipe step: an open capture file for the stream.
struct CDemoCapture {
  CVpConfig file;
  bool bOpen = false;
  uint64_t iWritten = 0;
  bool bWriteFailed = false;
  // The library turned the whole-stream switch off (max_filesize passed, or the monitor's
  // effective time ran out) and refused further blocks.
  bool bSwitchedOff = false;
  std::string path;
};

bool DemoLoops();
// The counters of the loops the demo ran, one entry per loop, for the end of the demo.
std::string DemoLoopCounters();
// Creates the settings file under work, turns the whole-stream switch on by an edit, waits for
// the monitor to see it and opens a capture file.
bool DemoConfig(const std::string& work, CDemoCapture* pCapture);
// Starts the peer process, talks to it over a message pipe line and streams iMiB MiB to it,
// saving the stream into the capture file.
bool DemoPipes(const std::string& work, unsigned iMiB, CDemoCapture* pCapture);
// Closes the capture file and stops the monitor.
bool DemoCaptureResult(CDemoCapture* pCapture);
bool DemoTime();

// The second process's side (basetool demo --peer DIR).
int DemoPeerMain(const std::string& work);

// The files in work that hold the library's log lines of the demo (base.log) and of the second
// process (base-peer.log): one each, so that the summary can count the second process's lines.
std::string DemoLogPath(const std::string& work);
std::string DemoPeerLogPath(const std::string& work);
// Sends this process's library log lines into the file at path. When it cannot be opened the
// lines are turned off instead, so that they never reach the console the demo prints on.
void LogInto(const std::string& path);

}  // namespace basetool

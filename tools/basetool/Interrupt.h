// Ctrl-C and termination requests for commands that leave something behind (a partly received
// file, the demo's folder). Such a command holds a CInterruptible while it works: SIGINT and
// SIGTERM (on Windows: Ctrl-C and Ctrl-Break, which the C runtime delivers as SIGINT and SIGBREAK)
// then only set a flag that the command polls, so that it can stop, remove what it made and
// return through its destructors. A second signal ends the process at once. Without a
// CInterruptible the signals keep their default action.
#pragma once

namespace basetool {

class CInterruptible {
 public:
  CInterruptible();
  ~CInterruptible();
  CInterruptible(const CInterruptible&) = delete;
  CInterruptible& operator=(const CInterruptible&) = delete;

 private:
  bool m_bIgnored[3] = {};  // per signal handled (Interrupt.cpp): started ignored
};

// True once a signal arrived while a CInterruptible was held.
bool Interrupted();

// Ends the process by the signal that interrupted it (its default action, so that a shell sees
// a command killed by Ctrl-C); returns when there was none.
void EndIfInterrupted();

}  // namespace basetool

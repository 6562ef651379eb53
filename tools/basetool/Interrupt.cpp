#include "tools/basetool/Interrupt.h"

#include <csignal>
#include <iterator>

namespace basetool {

namespace {

volatile std::sig_atomic_t g_iSignal = 0;

// The signals a user or a service manager sends to stop a command.
const int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGBREAK
    SIGBREAK,
#endif
};

extern "C" void OnInterrupt(int iSignal) {
  // A second request means the user will not wait for the cleanup.
  if (g_iSignal != 0) {
    std::signal(iSignal, SIG_DFL);
    std::raise(iSignal);
    return;
  }
  g_iSignal = iSignal;
  // Some C runtimes reset the handler before calling it.
  std::signal(iSignal, &OnInterrupt);
}

}  // namespace

// A signal the process was started ignoring (a background job of a shell, nohup) stays ignored,
// as for any program.
CInterruptible::CInterruptible() {
  static_assert(std::size(kSignals) <= sizeof(m_bIgnored), "one flag per signal");
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    m_bIgnored[i] = std::signal(kSignals[i], &OnInterrupt) == SIG_IGN;
    if (m_bIgnored[i]) std::signal(kSignals[i], SIG_IGN);
  }
}

CInterruptible::~CInterruptible() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    std::signal(kSignals[i], m_bIgnored[i] ? SIG_IGN : SIG_DFL);
  }
}

bool Interrupted() { return g_iSignal != 0; }

void EndIfInterrupted() {
  const int iSignal = g_iSignal;
  if (iSignal == 0) return;
  std::signal(iSignal, SIG_DFL);
  std::raise(iSignal);
}

}  // namespace basetool

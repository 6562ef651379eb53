#include "tools/basetool/Interrupt.h"

#include <csignal>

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

CInterruptible::CInterruptible() {
  for (int iSignal : kSignals) std::signal(iSignal, &OnInterrupt);
}

CInterruptible::~CInterruptible() {
  for (int iSignal : kSignals) std::signal(iSignal, SIG_DFL);
}

bool Interrupted() { return g_iSignal != 0; }

void EndIfInterrupted() {
  const int iSignal = g_iSignal;
  if (iSignal == 0) return;
  std::signal(iSignal, SIG_DFL);
  std::raise(iSignal);
}

}  // namespace basetool

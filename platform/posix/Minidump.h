// The minidump writer of the crash handler. Private to platform/posix.
#pragma once

#include <signal.h>
#include <sys/ucontext.h>

namespace Base::platform::crash {

struct CrashInfo {
  int iSignal;
  const siginfo_t* pInfo;
  const ucontext_t* pContext;  // the crashing thread's registers
  int iTid;                    // the crashing thread
};

// Notes where the environment block the process started with lies (at the top of the main
// thread's stack), so that the dump can leave it out even after the program has changed its
// environment. Called once, when the handler is installed.
void RememberOriginalEnvironment();

// Signal-safe. Writes a minidump of the whole process to iFd, which must be empty and open for
// writing: system information, the exception with the crashing thread's registers, every
// thread with its registers and stack, the modules from /proc/self/maps, and the Linux maps,
// status and cpuinfo streams; with bFullMemory also every readable private writable mapping.
// The environment's texts, those in environ and the whole block the process started with, are
// written as zeros. Holds the other threads still while it runs (see CaptureThreads). False
// when the file could not be written completely.
bool WriteMinidump(int iFd, const CrashInfo& crash, bool bFullMemory);

}  // namespace Base::platform::crash

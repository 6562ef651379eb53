// The other threads of a crashing process: their ids, registers and stacks. Private to the
// crash handler.
#pragma once

#include <signal.h>
#include <sys/ucontext.h>

#include <cstddef>
#include <cstdint>

namespace Base::platform::crash {

// One thread as the dump records it. Lives in memory mapped at crash time.
struct ThreadRecord {
  int iTid;          // kernel thread id
  int iMatchTid;     // the id a signalled thread looks for; -1 once the slot is closed (atomic)
  int iState;        // set to 1 by the thread once it stored its registers (atomic)
  bool bHasContext;  // decided by the crashing thread: gregs and fpregs hold the registers
  bool bHasFp;
  uint64_t iSp;  // when bHasContext is false: stack and instruction pointer, 0 when unknown
  uint64_t iPc;
  gregset_t gregs;
  alignas(16) uint8_t fpregs[512];
};

// The signal other threads receive to store their registers. Valid after
// InstallCaptureHandler.
int CaptureSignal();

// Installs the handler of CaptureSignal() (on the alternate stack). Not signal-safe.
bool InstallCaptureHandler();

// Signal-safe. Lists the threads of the process (/proc/self/task), asks every other thread
// for its registers and waits at most iTimeoutMs for the answers. A thread that answers stays
// parked in its handler, so its stack holds still until the process ends. A thread that does
// not answer (it blocks the signal) is described by the stack and instruction pointer the
// kernel shows for its system call, when it is in one. The crashing thread's record, built
// from pSelf, comes first. Returns the number of records (0 when no memory could be had);
// *ppRecords is never freed, the process ends after the dump.
size_t CaptureThreads(int iSelfTid, const ucontext_t* pSelf, int iTimeoutMs,
                      ThreadRecord** ppRecords);

}  // namespace Base::platform::crash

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

// The signal other threads receive to store their registers; 0 when there is none. Valid
// after InstallCaptureHandler.
int CaptureSignal();

// Takes a real-time signal that the host does not use (its action is the default and the
// calling thread does not block it, as a host waiting for it with sigwait or a signalfd would)
// for the capture, from the highest down, and installs its handler (on the alternate stack).
// False when every one is in use: the capture then asks no thread. Not signal-safe.
bool InstallCaptureHandler();

// Signal-safe. Records that thread iTid crashed at pContext while another thread writes the
// dump: its capture then stores these registers, not those of the point where it waits. The
// context must stay valid (the thread waits in its handler for ReleaseParkedThreads).
void NoteSecondaryCrash(int iTid, const ucontext_t* pContext);

// Signal-safe. Waits until ReleaseParkedThreads; returns at once after it.
void ParkUntilReleased();

// Signal-safe. Lets every thread parked by the capture or by ParkUntilReleased go on.
void ReleaseParkedThreads();

// Signal-safe. Lists the threads of the process (/proc/self/task), asks every other thread
// for its registers and waits at most iTimeoutMs for the answers. A thread that answers stays
// parked in its handler until ReleaseParkedThreads, so its stack holds still. A thread that
// does not answer (it blocks the signal, or the capture signal is none or no longer ours) is
// described by the stack and instruction pointer the kernel shows for its system call, when
// it is in one. The crashing thread's record, built from pSelf, comes first. Returns the
// number of records (0 when no memory could be had); *ppRecords is never freed.
size_t CaptureThreads(int iSelfTid, const ucontext_t* pSelf, int iTimeoutMs,
                      ThreadRecord** ppRecords);

}  // namespace Base::platform::crash

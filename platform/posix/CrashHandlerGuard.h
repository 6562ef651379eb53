// The guard over the crash signals and the alternate stacks of new threads, which live in
// the library's own definitions of sigaction, signal and pthread_create. Private to the crash
// handler. That file is built without sanitizer instrumentation: a sanitizer runtime calls
// these functions while it initialises, before instrumented code may run.
#pragma once

#include <signal.h>

#include <cstddef>

namespace Base::platform::crash {

// The signals the crash handler catches.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

// sigaction of the next definition after the library's own (the C library, or a sanitizer
// in front of it): never refused by the guard. Signal-safe.
int CallNextSigaction(int iSignal, const struct sigaction* pAction, struct sigaction* pOld);

// Gives the calling thread an alternate signal stack unless it has one; the stack is freed
// when the thread ends.
void EnsureAltStack();

// From now on changes of the crash signals by other code change nothing, and new threads get
// an alternate stack.
void ActivateGuard();

// Lets changes of the crash signals through again, once a crash has been handed on to the
// handlers that were there before. Signal-safe.
void LiftGuard();

}  // namespace Base::platform::crash

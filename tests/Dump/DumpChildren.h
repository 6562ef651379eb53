// What the crash children and the tests share.
#pragma once

// Placed on the child's heap before it crashes: a full dump holds it, a small one does not.
constexpr const char* kHeapMarker = "BASE-DUMP-HEAP-MARKER-5f3a9c";
// The exit code of a child whose replacement SIGSEGV handler ran (the guard failed).
constexpr int kOtherHandlerExitCode = 42;
// Put into the child's environment: no dump may hold it.
constexpr const char* kEnvMarker = "BASE-DUMP-ENV-MARKER-77b1e4";
// Put into a variable by setenv or putenv in the child, which then replaces or removes it: no
// dump may hold it either. Composed on the child's stack, so only the C library's copy holds it.
constexpr const char* kSetEnvMarker = "BASE-DUMP-SETENV-MARKER-3c90d2";
// The exit code of a child whose handler installed before the crash handler received the
// signal after the dump, with the signal's own information; kPreviousHandlerWrongInfo when the
// information was not the signal's.
constexpr int kPreviousHandlerExitCode = 43;
constexpr int kPreviousHandlerWrongInfo = 44;
// The exit code of a child whose own use of a real-time signal the crash handler took over.
constexpr int kHostSignalTakenExitCode = 5;

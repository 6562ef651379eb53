// What the crash children and the tests share.
#pragma once

// Placed on the child's heap before it crashes: a full dump holds it, a small one does not.
constexpr const char* kHeapMarker = "BASE-DUMP-HEAP-MARKER-5f3a9c";
// The exit code of a child whose replacement SIGSEGV handler ran (the guard failed).
constexpr int kOtherHandlerExitCode = 42;
// Put into the child's environment: no dump may hold it.
constexpr const char* kEnvMarker = "BASE-DUMP-ENV-MARKER-77b1e4";

// Loop health: what each message loop has done, and, when the environment asks for it, which
// tasks ran long and a timeline of every task.
//
// The counters are always kept, by the loop's own thread, as plain increments: posting is not
// touched and no clock is read. Two variables add more, read each time a loop enters Run():
// - BASE_SLOW_TASK_MS=N (a whole number of milliseconds): the loop times every task it runs and
//   keeps the longest. A task that runs longer than N ms writes one line to the log (module
//   "LoopHealth", level 3), naming the loop, the task's type and its time; a batch in which the
//   backlog rule deleted tasks unrun writes one line with their count. The lines go wherever
//   the log goes (see Log.h). Without the variable no line is written.
// - BASE_TRACE_FILE=PATH: every loop records its tasks (type, start, duration, thread) and the
//   deletions of the backlog rule in a ring of recent events per thread; at process end, or when
//   WriteLoopTrace() is called, they are written to PATH as a JSON trace (the "traceEvents"
//   format that trace viewers such as chrome://tracing and Perfetto open), one track per loop
//   thread, named after its loop. BASE_TRACE_MAX_MB (default 64) bounds the file: the most
//   recent events that fit are kept. A task type is the task's dynamic C++ type, demangled.
//
// Loops are named as the named loops are ("CMessageLoopForNotify", ...); every other loop as
// "thread N", N being the kernel id of the thread that serves it.
#pragma once

#include <cstdint>

#include "Base/Portability.h"

namespace Base {

class CMessageLoopBase;

// Totals since the loop was made. Every count covers all runs of the loop.
struct SLoopCounters {
  uint64_t iTasksRun = 0;          // ordinary tasks run (a loop's quit or exit task included)
  uint64_t iPriorityTasksRun = 0;  // priority tasks run
  uint64_t iDelayedRuns = 0;       // runs of delayed tasks (one task may run in many passes)
  uint64_t iDelayedSentBack = 0;   // of those, runs after which the task stayed delayed
  uint64_t iDroppedByBacklog = 0;  // ordinary tasks deleted unrun because their batch was long
  uint64_t iDroppedAtStop = 0;     // tasks of any queue deleted unrun when the loop stopped
  uint64_t iLargestBatch = 0;      // the most ordinary tasks taken in one batch
  // The longest task timed (0 while nothing was timed: timing needs BASE_SLOW_TASK_MS or
  // BASE_TRACE_FILE), in microseconds, and its type (empty while none).
  uint64_t iLongestTaskUs = 0;
  char szLongestTask[128] = {};
};

// Copies the counters of pLoop, which must be alive. Any thread; the counts are each current
// but not taken at one instant. False, leaving *pCounters alone, when either pointer is null.
BASE_API bool GetLoopCounters(const CMessageLoopBase* pLoop, SLoopCounters* pCounters);

// Writes the trace now to BASE_TRACE_FILE as it was when tracing began (replacing the file), as
// the library also does at process end; for hosts that end otherwise (_exit, a crash handler)
// or want a timeline while running. Events stay recorded. False when no loop has traced or the
// file cannot be written. Any thread.
BASE_API bool WriteLoopTrace();

}  // namespace Base

// The loops' timeline: each loop records its tasks and the backlog rule's deletions in a ring of
// recent events; the rings are written as one JSON trace (the "traceEvents" format) at process
// end or on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "MessageLoop/LoopHealth.h"

namespace Base {
namespace details {

// True when BASE_TRACE_FILE is set. The first call that finds it set starts tracing: it keeps
// that path for the file and arranges for the trace to be written at process end.
bool TraceRequested();

// A ring for one loop, registered with the writer. Serving thread only, except that the writer
// reads it under the ring's own lock.
CTraceRing* NewTraceRing();
// The loop is gone: its events stay for the writer, within the rings' overall bound.
void RetireTraceRing(CTraceRing* pRing);

// Records a task of type `type` (named pszHostName instead when not null) that ran from iStartNs
// to iEndNs on the thread iTid, served as the loop pszLoop (an interned name).
void TraceTask(CTraceRing& ring, const std::type_info& type, const char* pszHostName,
               ETaskKind kind, const char* pszLoop, int32_t iTid, uint64_t iStartNs,
               uint64_t iEndNs);
// Records that iDropped tasks of a batch of iBatch were deleted unrun at iAtNs.
void TraceDrops(CTraceRing& ring, const char* pszLoop, int32_t iTid, uint64_t iDropped,
                size_t iBatch, uint64_t iAtNs);

// Writes every ring to the trace file. False when nothing was traced or the file cannot be
// written.
bool WriteTrace();

}  // namespace details
}  // namespace Base

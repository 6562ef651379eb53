#include "MessageLoop/LoopHealth.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "Base/Log.h"
#include "MessageLoop/HostNamedTask.h"
#include "MessageLoop/LoopTrace.h"
#include "MessageLoop/TypeName.h"
#include "platform/tilo.h"

namespace Base {
namespace details {

namespace {

constexpr const char* kModule = "LoopHealth";

// The named loops answer to their class names; any other loop to its thread.
constexpr const char* kNamedLoops[] = {
    "Base::CMessageLoop",
    "Base::CMessageLoopForCleanup",
    "Base::CMessageLoopForNetSDK",
    "Base::CMessageLoopForNotify",
    "Base::CMessageLoopForRegister",
    "Base::CMessageLoopForSendLinkInfo",
};

std::string LoopName(const CMessageLoopBase& loop, int iTid) {
  const std::string strType = DemangledName(typeid(loop));
  for (const char* pszNamed : kNamedLoops) {
    if (strType == pszNamed) return strType.substr(std::strlen("Base::"));
  }
  return "thread " + std::to_string(iTid);
}

// BASE_SLOW_TASK_MS as a whole number of milliseconds; false when unset or not such a number.
bool SlowTaskLimit(uint64_t* pMs) {
  const char* pszValue = std::getenv("BASE_SLOW_TASK_MS");
  if (pszValue == nullptr || *pszValue < '0' || *pszValue > '9') return false;
  char* pEnd = nullptr;
  const unsigned long long iMs = std::strtoull(pszValue, &pEnd, 10);
  if (*pEnd != '\0' || iMs > 86400000ULL) return false;
  *pMs = iMs;
  return true;
}

void RetireRing(CTraceRing* pRing) { RetireTraceRing(pRing); }

// The host's name of a task that has one, else null.
const char* HostName(const CTask& task) {
  const auto* pNamed = dynamic_cast<const CHostNamedTask*>(&task);
  return pNamed != nullptr ? pNamed->HostTaskName() : nullptr;
}

}  // namespace

CLoopHealth::CLoopHealth() : m_pTrace(nullptr, &RetireRing) {}

CLoopHealth::~CLoopHealth() = default;

void CLoopHealth::BeginServe(const CMessageLoopBase* pLoop) {
  uint64_t iSlowMs = 0;
  m_bLogSlow = SlowTaskLimit(&iSlowMs);
  m_iSlowNs = iSlowMs * 1000000;
  const bool bTrace = TraceRequested();
  m_bTiming = m_bLogSlow || bTrace;
  if (!m_bTiming) {
    m_pTrace.reset();
    return;
  }
  m_iTid = TILO_GetCurrentThreadId();
  m_pszLoopName = InternName(LoopName(*pLoop, m_iTid));
  if (!bTrace) {
    m_pTrace.reset();
  } else if (m_pTrace == nullptr) {
    m_pTrace.reset(NewTraceRing());
  }
}

uint64_t CLoopHealth::NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void CLoopHealth::TaskTimed(const CTask& task, ETaskKind kind, uint64_t iStartNs) {
  const uint64_t iEndNs = NowNs();
  const uint64_t iNs = iEndNs - iStartNs;
  const char* pszHostName = HostName(task);
  if (m_pTrace != nullptr) {
    TraceTask(*m_pTrace, typeid(task), pszHostName, kind, m_pszLoopName, m_iTid, iStartNs, iEndNs);
  }
  const bool bLongest = iNs > m_iLongestNs.load(std::memory_order_relaxed);
  const bool bSlow = m_bLogSlow && iNs > m_iSlowNs;
  if (!bLongest && !bSlow) return;
  const std::string strType =
      pszHostName != nullptr ? std::string(pszHostName) : DemangledName(typeid(task));
  if (bLongest) KeepLongest(strType, iNs);
  if (!bSlow) return;
  kolog::Write(kolog::kInfo, kModule, "slow task on %s: %s ran %llu.%03llu ms (limit %llu ms)",
               m_pszLoopName, strType.c_str(), static_cast<unsigned long long>(iNs / 1000000),
               static_cast<unsigned long long>(iNs / 1000 % 1000),
               static_cast<unsigned long long>(m_iSlowNs / 1000000));
}

void CLoopHealth::KeepLongest(const std::string& strType, uint64_t iNs) {
  std::lock_guard<std::mutex> guard(m_mtxLongest);
  m_strLongest = strType;
  m_iLongestNs.store(iNs, std::memory_order_relaxed);
}

void CLoopHealth::FlushDrops() {
  const uint64_t iDropped = m_iPendingDrops;
  m_iPendingDrops = 0;
  if (!m_bTiming) return;
  if (m_pTrace != nullptr)
    TraceDrops(*m_pTrace, m_pszLoopName, m_iTid, iDropped, m_iPendingBatch, NowNs());
  if (!m_bLogSlow) return;
  kolog::Write(kolog::kInfo, kModule, "backlog on %s: %llu of a batch of %llu tasks deleted unrun",
               m_pszLoopName, static_cast<unsigned long long>(iDropped),
               static_cast<unsigned long long>(m_iPendingBatch));
}

void CLoopHealth::Read(SLoopCounters* pCounters) const {
  pCounters->iTasksRun = m_iTasksRun.load(std::memory_order_relaxed);
  pCounters->iPriorityTasksRun = m_iPriorityTasksRun.load(std::memory_order_relaxed);
  pCounters->iDelayedRuns = m_iDelayedRuns.load(std::memory_order_relaxed);
  pCounters->iDelayedSentBack = m_iDelayedSentBack.load(std::memory_order_relaxed);
  pCounters->iDroppedByBacklog = m_iDroppedByBacklog.load(std::memory_order_relaxed);
  pCounters->iDroppedAtStop = m_iDroppedAtStop.load(std::memory_order_relaxed);
  pCounters->iLargestBatch = m_iLargestBatch.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(m_mtxLongest);
  pCounters->iLongestTaskUs = m_iLongestNs.load(std::memory_order_relaxed) / 1000;
  const size_t iLength = std::min(m_strLongest.size(), sizeof(pCounters->szLongestTask) - 1);
  std::memcpy(pCounters->szLongestTask, m_strLongest.data(), iLength);
  pCounters->szLongestTask[iLength] = '\0';
}

}  // namespace details

bool WriteLoopTrace() { return details::WriteTrace(); }

}  // namespace Base

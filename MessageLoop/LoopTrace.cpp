#include "MessageLoop/LoopTrace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MessageLoop/TypeName.h"
#include "platform/tilo.h"

namespace Base {
namespace details {

namespace {

constexpr uint64_t kDefaultMaxMb = 64;
// A written event takes at least this many bytes, so a ring longer than the file's bound in
// events could never be written whole.
constexpr size_t kMinEventBytes = 100;
constexpr size_t kMinRingEvents = 1024;
constexpr size_t kMaxRingEvents = size_t{1} << 20;
// Rings of loops that are gone are kept while they hold at most this many rings' worth of events.
constexpr size_t kRetiredRings = 4;
// At process end a ring's lock may belong to a thread the system has already ended (Windows ends
// every other thread before a library's exit handlers run): after this wait the ring is read as it
// is.
constexpr std::chrono::milliseconds kLockPatience{200};

enum class EEventKind : uint8_t { kTask, kPriority, kDelayed, kDrop };

struct STraceEvent {
  const char* pszName;  // task type, interned; null for a drop
  const char* pszLoop;  // interned
  uint64_t iStartNs;
  uint64_t iDurNs;  // drops: the number deleted
  uint64_t iBatch;  // drops: the batch's length
  int32_t iTid;
  EEventKind kind;
};

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

class CTraceRing {
 public:
  explicit CTraceRing(size_t iCapacity) : m_iCapacity(iCapacity) {}

  void Push(const STraceEvent& event) {
    if (m_events.size() < m_iCapacity) {
      m_events.push_back(event);
      return;
    }
    m_events[m_iNext] = event;
    m_iNext = (m_iNext + 1) % m_iCapacity;
  }

  // Oldest first.
  void CopyTo(std::vector<STraceEvent>& out) const {
    out.insert(out.end(), m_events.begin() + static_cast<std::ptrdiff_t>(m_iNext), m_events.end());
    out.insert(out.end(), m_events.begin(),
               m_events.begin() + static_cast<std::ptrdiff_t>(m_iNext));
  }

  const char* TypeName(const std::type_info& type) {
    auto it = m_names.find(&type);
    if (it != m_names.end()) return it->second;
    const char* pszName = InternName(DemangledName(type));
    m_names.emplace(&type, pszName);
    return pszName;
  }

  size_t Size() const { return m_events.size(); }

  std::mutex m_mutex;
  bool m_bRetired = false;

 private:
  const size_t m_iCapacity;
  std::vector<STraceEvent> m_events;
  size_t m_iNext = 0;
  std::unordered_map<const std::type_info*, const char*> m_names;
};

namespace {

// Never destroyed: loops may still record while the process exits, and the trace is written
// from an exit handler.
struct CTraceRegistry {
  std::mutex mutex;
  bool bStarted = false;
  std::string strPath;
  uint64_t iMaxBytes = kDefaultMaxMb << 20;
  size_t iRingEvents = kMinRingEvents;
  std::vector<CTraceRing*> rings;  // oldest first
};

CTraceRegistry& Registry() {
  static auto* pRegistry = new CTraceRegistry;
  return *pRegistry;
}

uint64_t MaxBytesFromEnvironment() {
  const char* pszMb = std::getenv("BASE_TRACE_MAX_MB");
  if (pszMb == nullptr || *pszMb == '\0') return kDefaultMaxMb << 20;
  char* pEnd = nullptr;
  const unsigned long long iMb = std::strtoull(pszMb, &pEnd, 10);
  if (*pEnd != '\0' || iMb == 0 || iMb > (uint64_t{1} << 20) || *pszMb == '-') {
    return kDefaultMaxMb << 20;
  }
  return static_cast<uint64_t>(iMb) << 20;
}

void WriteAtExit() { WriteTrace(); }

// Under the registry's lock.
void DropRetiredBeyondBound(CTraceRegistry& registry) {
  size_t iRetired = 0;
  for (const CTraceRing* pRing : registry.rings) {
    if (pRing->m_bRetired) iRetired += pRing->Size();
  }
  const size_t iBound = kRetiredRings * registry.iRingEvents;
  for (auto it = registry.rings.begin(); it != registry.rings.end() && iRetired > iBound;) {
    if (!(*it)->m_bRetired) {
      ++it;
      continue;
    }
    iRetired -= (*it)->Size();
    delete *it;
    it = registry.rings.erase(it);
  }
}

void AppendMicroseconds(std::string& out, uint64_t iNs) {
  char szNumber[48];
  std::snprintf(szNumber, sizeof(szNumber), "%llu.%03llu",
                static_cast<unsigned long long>(iNs / 1000),
                static_cast<unsigned long long>(iNs % 1000));
  out += szNumber;
}

void AppendJsonString(std::string& out, const char* pszText) {
  out += '"';
  for (const char* p = pszText; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char szEscape[8];
      std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", c);
      out += szEscape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

const char* Category(EEventKind kind) {
  switch (kind) {
    case EEventKind::kPriority:
      return "priority";
    case EEventKind::kDelayed:
      return "delayed";
    case EEventKind::kDrop:
      return "backlog";
    default:
      return "task";
  }
}

std::string EventJson(const STraceEvent& event, unsigned long iPid, uint64_t iEpochNs) {
  std::string out;
  out.reserve(160);
  const uint64_t iTs = event.iStartNs > iEpochNs ? event.iStartNs - iEpochNs : 0;
  char szIds[64];
  std::snprintf(szIds, sizeof(szIds), ",\"pid\":%lu,\"tid\":%d", iPid, event.iTid);
  out += "{\"name\":";
  if (event.kind == EEventKind::kDrop) {
    out += "\"tasks deleted unrun\",\"cat\":\"backlog\",\"ph\":\"i\",\"s\":\"t\",\"ts\":";
    AppendMicroseconds(out, iTs);
    out += szIds;
    char szArgs[96];
    std::snprintf(szArgs, sizeof(szArgs), ",\"args\":{\"deleted\":%llu,\"batch\":%llu,\"loop\":",
                  static_cast<unsigned long long>(event.iDurNs),
                  static_cast<unsigned long long>(event.iBatch));
    out += szArgs;
  } else {
    AppendJsonString(out, event.pszName);
    out += ",\"cat\":\"";
    out += Category(event.kind);
    out += "\",\"ph\":\"X\",\"ts\":";
    AppendMicroseconds(out, iTs);
    out += ",\"dur\":";
    AppendMicroseconds(out, event.iDurNs);
    out += szIds;
    out += ",\"args\":{\"loop\":";
  }
  AppendJsonString(out, event.pszLoop);
  out += "}}";
  return out;
}

std::string ThreadNameJson(int32_t iTid, const char* pszLoop, unsigned long iPid) {
  char szHead[96];
  std::snprintf(szHead, sizeof(szHead),
                "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%lu,\"tid\":%d,\"args\":{\"name\":",
                iPid, iTid);
  std::string out = szHead;
  AppendJsonString(out, pszLoop);
  out += "}}";
  return out;
}

// Takes a ring's lock, or gives up waiting for a holder that may no longer exist.
class CRingReadLock {
 public:
  // Polls rather than waits with a timeout: a timed wait is invisible to some race checkers.
  explicit CRingReadLock(CTraceRing& ring) : m_ring(ring) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (!(m_bLocked = ring.m_mutex.try_lock()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~CRingReadLock() {
    if (m_bLocked) m_ring.m_mutex.unlock();
  }
  CRingReadLock(const CRingReadLock&) = delete;
  CRingReadLock& operator=(const CRingReadLock&) = delete;

 private:
  CTraceRing& m_ring;
  bool m_bLocked = false;
};

bool WriteWhole(const std::string& strPath, const std::string& text) {
  void* hFile = TILO_OpenFile(
      strPath.c_str(),
      TILO_FOPEN_WRITE | TILO_FOPEN_CREATE | TILO_FOPEN_TRUNCATE | TILO_FOPEN_BINARY, 0);
  if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) return false;
  int64_t iWritten = 0;
  const bool bWritten =
      TILO_WriteFile(hFile, text.data(), static_cast<int64_t>(text.size()), &iWritten) == 0;
  const bool bClosed = TILO_CloseFile(hFile) == 0;
  return bWritten && bClosed;
}

uint64_t g_iEpochNs = 0;  // set once, under the registry's lock, before any ring exists

}  // namespace

bool TraceRequested() {
  const char* pszPath = std::getenv("BASE_TRACE_FILE");
  CTraceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  if (registry.bStarted) return pszPath != nullptr && *pszPath != '\0';
  if (pszPath == nullptr || *pszPath == '\0') return false;
  registry.bStarted = true;
  registry.strPath = pszPath;
  registry.iMaxBytes = MaxBytesFromEnvironment();
  registry.iRingEvents = std::clamp<size_t>(
      static_cast<size_t>(registry.iMaxBytes / kMinEventBytes), kMinRingEvents, kMaxRingEvents);
  g_iEpochNs = SteadyNs();
  std::atexit(WriteAtExit);
  return true;
}

CTraceRing* NewTraceRing() {
  CTraceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  auto* pRing = new CTraceRing(registry.iRingEvents);
  registry.rings.push_back(pRing);
  return pRing;
}

void RetireTraceRing(CTraceRing* pRing) {
  if (pRing == nullptr) return;
  CTraceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  {
    std::lock_guard<std::mutex> ringGuard(pRing->m_mutex);
    pRing->m_bRetired = true;
  }
  DropRetiredBeyondBound(registry);
}

void TraceTask(CTraceRing& ring, const std::type_info& type, const char* pszHostName,
               ETaskKind kind, const char* pszLoop, int32_t iTid, uint64_t iStartNs,
               uint64_t iEndNs) {
  EEventKind eventKind = EEventKind::kTask;
  if (kind == ETaskKind::kPriority) eventKind = EEventKind::kPriority;
  if (kind == ETaskKind::kDelayed) eventKind = EEventKind::kDelayed;
  std::lock_guard<std::mutex> guard(ring.m_mutex);
  const char* pszName = pszHostName != nullptr ? InternName(pszHostName) : ring.TypeName(type);
  ring.Push(STraceEvent{pszName, pszLoop, iStartNs, iEndNs - iStartNs, 0, iTid, eventKind});
}

void TraceDrops(CTraceRing& ring, const char* pszLoop, int32_t iTid, uint64_t iDropped,
                size_t iBatch, uint64_t iAtNs) {
  std::lock_guard<std::mutex> guard(ring.m_mutex);
  ring.Push(STraceEvent{nullptr, pszLoop, iAtNs, iDropped, iBatch, iTid, EEventKind::kDrop});
}

bool WriteTrace() {
  CTraceRegistry& registry = Registry();
  std::vector<STraceEvent> events;
  std::string strPath;
  {
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (!registry.bStarted) return false;
    strPath = registry.strPath;
    for (CTraceRing* pRing : registry.rings) {
      CRingReadLock lock(*pRing);
      pRing->CopyTo(events);
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const STraceEvent& a, const STraceEvent& b) {
    return a.iStartNs < b.iStartNs;
  });
  const unsigned long iPid = TILO_GetCurrentProcessId();
  // The newest events that fit the bound, with a name record per thread they mention.
  const std::string strHead = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
  const std::string strTail = "\n]}\n";
  std::vector<std::string> kept;
  std::vector<std::string> names;
  std::unordered_map<int32_t, bool> named;
  uint64_t iBytes = strHead.size() + strTail.size();
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    std::string strEvent = EventJson(*it, iPid, g_iEpochNs);
    // Each thread gets one name record, the newest name it served under.
    std::string strName;
    if (named.count(it->iTid) == 0) strName = ThreadNameJson(it->iTid, it->pszLoop, iPid);
    const size_t iCost = strEvent.size() + 2 + (strName.empty() ? 0 : strName.size() + 2);
    if (iBytes + iCost > registry.iMaxBytes) break;
    iBytes += iCost;
    if (!strName.empty()) {
      named.emplace(it->iTid, true);
      names.push_back(std::move(strName));
    }
    kept.push_back(std::move(strEvent));
  }
  std::string text;
  text.reserve(static_cast<size_t>(iBytes));
  text += strHead;
  bool bFirst = true;
  const auto append = [&text, &bFirst](const std::string& strRecord) {
    if (!bFirst) text += ",\n";
    bFirst = false;
    text += strRecord;
  };
  for (const std::string& strName : names) append(strName);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) append(*it);
  text += strTail;
  return WriteWhole(strPath, text);
}

}  // namespace details
}  // namespace Base

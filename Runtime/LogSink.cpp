// The log sink: the threshold, the destination and one whole line per call. The clock, the
// thread id and the output come from the runtime seam.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Base/Log.h"
#include "platform/Console.h"
#include "platform/tilo.h"

namespace {

constexpr int kUnresolved = 0;

// The level is read on every log call: one relaxed atomic load, no lock.
std::atomic<int> g_iLevel{kUnresolved};

// Owns a runtime file handle; INVALID_HANDLE_VALUE when none is open.
class CLogFile {
 public:
  CLogFile() = default;
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;
  ~CLogFile() { Reset(); }
  bool IsValid() const { return m_hFile != INVALID_HANDLE_VALUE; }
  void* Get() const { return m_hFile; }
  void Reset(void* hFile = INVALID_HANDLE_VALUE) {
    if (IsValid()) TILO_CloseFile(m_hFile);
    m_hFile = hFile;
  }

 private:
  void* m_hFile = INVALID_HANDLE_VALUE;
};

struct CSinkState {
  std::mutex mutex;
  CLogFile file;  // invalid: standard error
  bool bResolved = false;
  kolog::SinkFunc pSink = nullptr;
  void* pUser = nullptr;
};

CSinkState& State() {
  static CSinkState* pState = new CSinkState;  // never destroyed: logging may run at exit
  return *pState;
}

int ClampLevel(int iLevel) {
  if (iLevel < kolog::kTrace) return kolog::kTrace;
  if (iLevel > kolog::kOff) return kolog::kOff;
  return iLevel;
}

int ResolveLevel() {
  int iLevel = g_iLevel.load(std::memory_order_relaxed);
  if (iLevel != kUnresolved) return iLevel;
  const char* pszEnv = std::getenv("BASE_LOG_LEVEL");
  int iFromEnv = kolog::kInfo;
  if (pszEnv != nullptr && *pszEnv != '\0') iFromEnv = ClampLevel(std::atoi(pszEnv));
  int iExpected = kUnresolved;
  g_iLevel.compare_exchange_strong(iExpected, iFromEnv, std::memory_order_relaxed);
  return g_iLevel.load(std::memory_order_relaxed);
}

// Appends, creating the file owner-only (the runtime's default mode) when it is missing.
void* OpenLogFile(const char* pszPath) {
  return TILO_OpenFile(pszPath, TILO_FOPEN_WRITE | TILO_FOPEN_CREATE | TILO_FOPEN_APPEND, 0);
}

// Under State().mutex.
void ResolveDestination(CSinkState& state) {
  if (state.bResolved) return;
  state.bResolved = true;
  const char* pszFile = std::getenv("BASE_LOG_FILE");
  if (pszFile != nullptr && *pszFile != '\0') state.file.Reset(OpenLogFile(pszFile));
}

const char* LevelName(int iLevel) {
  switch (iLevel) {
    case kolog::kTrace:
      return "TRACE";
    case kolog::kDebug:
      return "DEBUG";
    default:
      return "INFO";
  }
}

size_t FormatPrefix(char* pBuffer, size_t iSize, int iLevel, const char* pszModule) {
  const int64_t iNow = TILO_TimeNow();
  TILO_ExpTime local{};
  TILO_ExpTimeFromTimeLocal(iNow, &local);
  int n = std::snprintf(pBuffer, iSize, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %ld %s %s ",
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<long>(local.tm_usec / 1000),
                        static_cast<long>(TILO_GetCurrentThreadId()), LevelName(iLevel),
                        pszModule != nullptr ? pszModule : "-");
  return n < 0 ? 0 : static_cast<size_t>(n) < iSize ? static_cast<size_t>(n) : iSize - 1;
}

}  // namespace

namespace kolog {

bool IsEnabled(int iLevel) {
  const int iThreshold = ResolveLevel();
  return iThreshold != kOff && iLevel >= iThreshold;
}

void Write(int iLevel, const char* pszModule, const char* pszFormat, ...) {
  if (!IsEnabled(iLevel) || pszFormat == nullptr) return;
  constexpr size_t kLine = 16384;
  char szLine[kLine];
  va_list args;
  va_start(args, pszFormat);
  char szMessage[kLine];
  int n = std::vsnprintf(szMessage, sizeof(szMessage), pszFormat, args);
  va_end(args);
  if (n < 0) szMessage[0] = '\0';

  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.pSink != nullptr) {
    state.pSink(iLevel, pszModule, szMessage, state.pUser);
    return;
  }
  ResolveDestination(state);
  size_t iLen = FormatPrefix(szLine, kLine, iLevel, pszModule);
  size_t iMsg = std::strlen(szMessage);
  if (iMsg > kLine - 2 - iLen) iMsg = kLine - 2 - iLen;
  std::memcpy(szLine + iLen, szMessage, iMsg);
  iLen += iMsg;
  szLine[iLen++] = '\n';
  if (state.file.IsValid()) {
    TILO_WriteFile(state.file.Get(), szLine, static_cast<int64_t>(iLen), nullptr);
  } else {
    Base::platform::WriteStandardError(szLine, iLen);
  }
}

void SetLevel(int iLevel) { g_iLevel.store(ClampLevel(iLevel), std::memory_order_relaxed); }

int GetLevel() { return ResolveLevel(); }

bool SetLogFile(const char* pszPath) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.bResolved = true;
  if (pszPath == nullptr) {
    state.file.Reset();
    return true;
  }
  void* hFile = OpenLogFile(pszPath);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  state.file.Reset(hFile);
  return true;
}

void SetSink(SinkFunc pSink, void* pUser) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pSink = pSink;
  state.pUser = pUser;
}

}  // namespace kolog

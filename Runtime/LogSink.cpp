// The log sink: the threshold, the destination and one whole line per call. The clock, the
// thread id and the output come from the runtime seam.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "Base/Log.h"
#include "platform/Console.h"
#include "platform/tilo.h"

namespace {

constexpr int kUnresolved = 0;

// The level is read on every log call: one relaxed atomic load, no lock.
std::atomic<int> g_iLevel{kUnresolved};

// A library linked into a host stays silent until someone asks for its log: the environment
// (BASE_LOG_LEVEL or BASE_LOG_FILE), the host through the calls below, or an installed sink.
// Read on every log call too, so a silent process formats nothing.
enum EAsked { kAskedUnresolved, kAskedNot, kAskedYes };
std::atomic<int> g_iAsked{kAskedUnresolved};
std::atomic<bool> g_bHostSink{false};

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

// Lower case, so the names match in any case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A level name (any case) or a whole decimal number (clamped like SetLevel), with blanks around
// it allowed. kUnresolved for anything else.
int ParseLevel(const char* pszText) {
  std::string text(pszText);
  const size_t iFirst = text.find_first_not_of(" \t");
  if (iFirst == std::string::npos) return kUnresolved;
  text = text.substr(iFirst, text.find_last_not_of(" \t") - iFirst + 1);
  for (char& c : text) c = Lower(c);
  static const struct {
    const char* pszName;
    int iLevel;
  } kNames[] = {{"trace", kolog::kTrace},
                {"debug", kolog::kDebug},
                {"info", kolog::kInfo},
                {"off", kolog::kOff}};
  for (const auto& name : kNames) {
    if (text == name.pszName) return name.iLevel;
  }
  size_t iDigits = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (iDigits == text.size()) return kUnresolved;
  for (size_t i = iDigits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kUnresolved;
  }
  // Long runs of digits saturate instead of overflowing; the clamp makes them trace or off.
  const long long iValue = std::strtoll(text.c_str(), nullptr, 10);
  return ClampLevel(static_cast<int>(std::clamp<long long>(iValue, INT_MIN, INT_MAX)));
}

int ResolveLevel() {
  int iLevel = g_iLevel.load(std::memory_order_relaxed);
  if (iLevel != kUnresolved) return iLevel;
  const char* pszEnv = std::getenv("BASE_LOG_LEVEL");
  int iFromEnv = kolog::kInfo;
  bool bUnknown = false;
  if (pszEnv != nullptr && *pszEnv != '\0') {
    const int iParsed = ParseLevel(pszEnv);
    bUnknown = iParsed == kUnresolved;
    if (!bUnknown) iFromEnv = iParsed;
  }
  int iExpected = kUnresolved;
  const bool bStored =
      g_iLevel.compare_exchange_strong(iExpected, iFromEnv, std::memory_order_relaxed);
  // Only the call that settled the level reports, so the notice comes once per process.
  if (bStored && bUnknown) {
    kolog::Write(kolog::kInfo, "kolog",
                 "BASE_LOG_LEVEL \"%.64s\" is not a level (1-4, trace, debug, info or off); "
                 "using 3 (info)",
                 pszEnv);
  }
  return g_iLevel.load(std::memory_order_relaxed);
}

bool IsSet(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  return pszValue != nullptr && *pszValue != '\0';
}

bool LogAskedFor() {
  int iAsked = g_iAsked.load(std::memory_order_relaxed);
  if (iAsked == kAskedUnresolved) {
    const int iFromEnv = IsSet("BASE_LOG_LEVEL") || IsSet("BASE_LOG_FILE") ? kAskedYes : kAskedNot;
    g_iAsked.compare_exchange_strong(iAsked, iFromEnv, std::memory_order_relaxed);
    iAsked = g_iAsked.load(std::memory_order_relaxed);
  }
  return iAsked == kAskedYes || g_bHostSink.load(std::memory_order_relaxed);
}

// Appends, creating the file owner-only (the runtime's default mode) when it is missing.
void* OpenLogFile(const char* pszPath) {
  return TILO_OpenFile(pszPath, TILO_FOPEN_WRITE | TILO_FOPEN_CREATE | TILO_FOPEN_APPEND, 0);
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

// Under State().mutex. A BASE_LOG_FILE that cannot be opened is said once, on standard error,
// which then takes the lines: the log was asked for, so it must not vanish without a word.
void ResolveDestination(CSinkState& state) {
  if (state.bResolved) return;
  state.bResolved = true;
  const char* pszFile = std::getenv("BASE_LOG_FILE");
  if (pszFile == nullptr || *pszFile == '\0') return;
  state.file.Reset(OpenLogFile(pszFile));
  if (state.file.IsValid()) return;
  char szNotice[512];
  size_t iLen = FormatPrefix(szNotice, sizeof(szNotice), kolog::kInfo, "kolog");
  const int n = std::snprintf(szNotice + iLen, sizeof(szNotice) - iLen,
                              "BASE_LOG_FILE \"%.256s\" cannot be opened; writing to standard "
                              "error\n",
                              pszFile);
  if (n > 0) iLen = std::min(sizeof(szNotice) - 1, iLen + static_cast<size_t>(n));
  Base::platform::WriteStandardError(szNotice, iLen);
}

// Copies the message into at most iRoom bytes with its line breaks written as "\\r" and "\\n",
// so a message can never start a line of its own. Returns the bytes stored.
size_t AppendOnOneLine(char* pOut, size_t iRoom, const char* pszMessage) {
  size_t iLen = 0;
  for (const char* p = pszMessage; *p != '\0'; ++p) {
    const bool bBreak = *p == '\n' || *p == '\r';
    if (iLen + (bBreak ? 2 : 1) > iRoom) break;
    if (bBreak) {
      pOut[iLen++] = '\\';
      pOut[iLen++] = *p == '\n' ? 'n' : 'r';
    } else {
      pOut[iLen++] = *p;
    }
  }
  return iLen;
}

}  // namespace

namespace kolog {

bool IsEnabled(int iLevel) {
  const int iThreshold = ResolveLevel();
  return iThreshold != kOff && iLevel >= iThreshold && LogAskedFor();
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
  iLen += AppendOnOneLine(szLine + iLen, kLine - 1 - iLen, szMessage);
  szLine[iLen++] = '\n';
  if (state.file.IsValid()) {
    TILO_WriteFile(state.file.Get(), szLine, static_cast<int64_t>(iLen), nullptr);
  } else {
    Base::platform::WriteStandardError(szLine, iLen);
  }
}

void SetLevel(int iLevel) {
  g_iAsked.store(kAskedYes, std::memory_order_relaxed);
  g_iLevel.store(ClampLevel(iLevel), std::memory_order_relaxed);
}

int GetLevel() { return ResolveLevel(); }

bool SetLogFile(const char* pszPath) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  void* hFile = INVALID_HANDLE_VALUE;  // standard error
  if (pszPath != nullptr) {
    hFile = OpenLogFile(pszPath);
    if (hFile == INVALID_HANDLE_VALUE) return false;
  }
  state.bResolved = true;
  state.file.Reset(hFile);
  g_iAsked.store(kAskedYes, std::memory_order_relaxed);
  return true;
}

void SetSink(SinkFunc pSink, void* pUser) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pSink = pSink;
  state.pUser = pUser;
  g_bHostSink.store(pSink != nullptr, std::memory_order_relaxed);
}

}  // namespace kolog

/*
 * Formats log messages and hands them to a registered sink, or else writes them as lines to a file
 * or standard error. Write tests the level without a lock and formats the message on its own
 * stack; only then does it take the mutex in State(), which guards the sink, the file and the
 * resolved flag. Level and file come from the environment on first need, unless SetLevel or
 * SetLogFile was called before.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Base/Log.h"
#include "platform/posix/UniqueFd.h"

namespace {

// No real level may equal this value, or ResolveLevel would consult the environment again on every
// call.
constexpr int kUnresolved = 0;

// The level is read on every log call: one relaxed atomic load, no lock.
std::atomic<int> g_iLevel{kUnresolved};

struct CSinkState {
  std::mutex mutex;
  Base::platform::CUniqueFd file;  // invalid: standard error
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
  // Text that is not a number reads as 0 and is then clamped like any other value.
  if (pszEnv != nullptr && *pszEnv != '\0') iFromEnv = ClampLevel(std::atoi(pszEnv));
  int iExpected = kUnresolved;
  // Stores only while the level is still unresolved, so a SetLevel on another thread in the
  // meantime is kept. The load below returns whichever value won.
  g_iLevel.compare_exchange_strong(iExpected, iFromEnv, std::memory_order_relaxed);
  return g_iLevel.load(std::memory_order_relaxed);
}

int OpenLogFile(const char* pszPath) {
  return ::open(pszPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// Under State().mutex.
void ResolveDestination(CSinkState& state) {
  if (state.bResolved) return;
  // Set before the open, so a file that cannot be opened is not tried again for each message;
  // output then stays on standard error.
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
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  int n = std::snprintf(pBuffer, iSize, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %ld %s %s ",
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, ts.tv_nsec / 1000000,
                        static_cast<long>(syscall(SYS_gettid)), LevelName(iLevel),
                        pszModule != nullptr ? pszModule : "-");
  // snprintf returns the length it needed, not what it stored: a need of 20000 in a buffer of
  // 16384 yields 16383.
  return n < 0 ? 0 : static_cast<size_t>(n) < iSize ? static_cast<size_t>(n) : iSize - 1;
}

void WriteAll(int iFd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(iFd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A failed write drops the rest of the line, as the log has nowhere to report it.
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

namespace kolog {

bool IsEnabled(int iLevel) {
  const int iThreshold = ResolveLevel();
  // Without the kOff test, a message whose own level is kOff would pass the comparison while
  // logging is off.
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
    // The sink runs under the mutex, so its calls never overlap. The mutex is not recursive: a
    // sink that logs an enabled message or calls SetSink or SetLogFile would block on itself.
    state.pSink(iLevel, pszModule, szMessage, state.pUser);
    return;
  }
  ResolveDestination(state);
  size_t iLen = FormatPrefix(szLine, kLine, iLevel, pszModule);
  size_t iMsg = std::strlen(szMessage);
  // Leaves room for the newline: after a prefix of 50 bytes, at most 16332 bytes of the message
  // are kept.
  if (iMsg > kLine - 2 - iLen) iMsg = kLine - 2 - iLen;
  std::memcpy(szLine + iLen, szMessage, iMsg);
  iLen += iMsg;
  szLine[iLen++] = '\n';
  WriteAll(state.file.IsValid() ? state.file.Get() : STDERR_FILENO, szLine, iLen);
}

void SetLevel(int iLevel) { g_iLevel.store(ClampLevel(iLevel), std::memory_order_relaxed); }

int GetLevel() { return ResolveLevel(); }

bool SetLogFile(const char* pszPath) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // From here on BASE_LOG_FILE is ignored, even if the open below fails; in that case the previous
  // destination stays in use.
  state.bResolved = true;
  if (pszPath == nullptr) {
    state.file.Reset();
    return true;
  }
  int iFd = OpenLogFile(pszPath);
  if (iFd < 0) return false;
  state.file.Reset(iFd);
  return true;
}

void SetSink(SinkFunc pSink, void* pUser) {
  CSinkState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Function and user pointer change together under the lock. Once this returns, no call to the
  // old sink is running or can start.
  state.pSink = pSink;
  state.pUser = pUser;
}

}  // namespace kolog

#include <boost/thread/mutex.hpp>
#include <map>
#include <mutex>
#include <utility>

#include "Base/Error.h"
#include "platform/tilo.h"

namespace Base {

namespace {

// The process-wide table, built at load and destroyed at unload. The lock is held only for
// one map operation and the copy of one record.
boost::mutex g_lastErrorMutex;
std::map<std::thread::id, Error::ErrorCode> g_lastErrors;

Error::ErrorCode ReadLastError(std::thread::id id) {
  Error::ErrorCode scratch;
  bool bFound = false;
  {
    std::lock_guard<boost::mutex> guard(g_lastErrorMutex);
    auto it = g_lastErrors.find(id);
    if (it != g_lastErrors.end()) {
      scratch = it->second;
      bFound = true;
    }
  }
  if (bFound) return scratch;
  return Error::ErrorCode();
}

void StoreLastError(std::thread::id id, const Error::ErrorCode& code) {
  // Copy outside the lock so that the lock covers only the map operation and one assignment.
  Error::ErrorCode scratch(code);
  std::lock_guard<boost::mutex> guard(g_lastErrorMutex);
  g_lastErrors[id] = scratch;
}

}  // namespace

Error& Error::operator=(const Error&) { return *this; }

Error& Error::operator=(Error&&) { return *this; }

Error::ErrorCode Error::GetLastError() { return ReadLastError(std::this_thread::get_id()); }

Error::ErrorCode Error::GetLastError(std::thread::id id) { return ReadLastError(id); }

void Error::SetLastError(const ErrorCode& code) {
  StoreLastError(std::this_thread::get_id(), code);
}

void Error::SetLastError(std::thread::id id, const ErrorCode& code) { StoreLastError(id, code); }

std::string Error::MakeCascadingErrorStr(int a, int b) {
  // 60 bytes hold the longest result, "(-2147483648, -2147483648)", with room to spare.
  char szBuffer[60] = {0};
  TILO_Sprintf_s(szBuffer, sizeof(szBuffer), "(%d, %d)", a, b);
  return std::string(szBuffer);
}

void Error::DeleteThread() {
  std::lock_guard<boost::mutex> guard(g_lastErrorMutex);
  auto it = g_lastErrors.find(std::this_thread::get_id());
  if (it != g_lastErrors.end()) g_lastErrors.erase(it);
}

}  // namespace Base

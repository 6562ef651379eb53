// Writes one "[function line=N] - message" line through the log sink. The message is built only
// when the level is enabled, so a disabled trace line costs one atomic load. A line whose message
// cannot be built for lack of memory is left out: a log line never changes what the code around
// it does, and many stand in destructors and on threads the library owns, where a
// std::bad_alloc would end the process.
#pragma once

#include <new>
#include <string>

#include "Base/Log.h"
#include "Base/LogFormat.h"

namespace lpclog::details {
// Never called: lets the compiler check a log line's format against its arguments, which the
// exported MakeStringFormat leaves unchecked.
inline void CheckLogFormat(const char*, ...) BASE_PRINTF_FORMAT(1, 2);
inline void CheckLogFormat(const char*, ...) {}
}  // namespace lpclog::details

#define BASE_LOG_LINE(level, module, function, line, ...)                        \
  do {                                                                           \
    if (false) ::lpclog::details::CheckLogFormat(__VA_ARGS__);                   \
    if (kolog::IsEnabled(level)) {                                               \
      try {                                                                      \
        const std::string strLogMessage_ =                                       \
            lpclog::MakeStringFormat(std::string(), std::string(), __VA_ARGS__); \
        kolog::Write((level), (module), "[%s line=%d] %s", (function), (line),   \
                     strLogMessage_.c_str());                                    \
      } catch (const std::bad_alloc&) {                                          \
      }                                                                          \
    }                                                                            \
  } while (0)

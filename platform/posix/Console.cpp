/*
 * Small process-level helpers over the C library: a terminal check for the two output streams,
 * unbuffered output to standard error, and setting environment variables.
 */
#include "platform/Console.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace Base::platform {

bool IsTerminal(int iStream) {
  if (iStream != 1 && iStream != 2) return false;
  return ::isatty(iStream) == 1;
}

void WriteStandardError(const char* pData, size_t iLength) {
  // A write may take only part of the data, so the loop continues after the bytes taken; any error
  // but EINTR drops the rest.
  while (iLength > 0) {
    const ssize_t n = ::write(STDERR_FILENO, pData, iLength);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pData += n;
    iLength -= static_cast<size_t>(n);
  }
}

// The streams pass bytes unchanged already.
void UseBinaryStandardStreams() {}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace Base::platform

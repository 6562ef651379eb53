#include "platform/Console.h"

#include <stdlib.h>
#include <unistd.h>

namespace Base::platform {

bool IsTerminal(int iStream) {
  if (iStream != 1 && iStream != 2) return false;
  return ::isatty(iStream) == 1;
}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace Base::platform

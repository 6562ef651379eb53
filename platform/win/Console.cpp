#include <stdlib.h>
#include <windows.h>

#include "platform/Console.h"

namespace Base::platform {

bool IsTerminal(int iStream) {
  if (iStream != 1 && iStream != 2) return false;
  HANDLE h = ::GetStdHandle(iStream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD dwMode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &dwMode) != FALSE;
}

void WriteStandardError(const char* pData, size_t iLength) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (iLength > 0) {
    const DWORD dwWant = iLength > 0x10000 ? 0x10000 : static_cast<DWORD>(iLength);
    DWORD dwWritten = 0;
    if (!::WriteFile(h, pData, dwWant, &dwWritten, nullptr) || dwWritten == 0) return;
    pData += dwWritten;
    iLength -= dwWritten;
  }
}

// The C runtime's copy and the process's environment block both change, so getenv and the
// children started afterwards see the value.
bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return ::_putenv_s(name.c_str(), value.c_str()) == 0;
}

}  // namespace Base::platform

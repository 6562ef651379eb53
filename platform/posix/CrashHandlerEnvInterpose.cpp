// The library's definitions of setenv, putenv and unsetenv, found before the C library's by
// every caller in the process. Each passes straight on; setenv and putenv then note the text
// the variable now has, so that a dump leaves it out even once the variable is replaced or
// removed (see CrashHandlerEnvTexts.h), and all three tell the zone hook when TZ changed.
// Texts set before the library was loaded, and environ changed by hand, are out of their reach.
//
// A file of their own: a program linked against the static library that calls only these
// (a sanitizer's runtime, say) must not take in the library's pthread_create as well, which
// would stand in front of the sanitizer's own.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Base/Compiler.h"
#include "platform/posix/CrashHandlerEnvTexts.h"

namespace {

namespace crash = Base::platform::crash;

using SetenvFn = int (*)(const char*, const char*, int);
using PutenvFn = int (*)(char*);
using UnsetenvFn = int (*)(const char*);

template <typename T>
T Next(const char* pszName) {
  return reinterpret_cast<T>(::dlsym(RTLD_NEXT, pszName));
}

// The variable a putenv text names ("NAME=value", or "NAME" to remove it).
void NoteChangeOf(const char* pszText) {
  char szName[8];
  size_t i = 0;
  for (; pszText[i] != '\0' && pszText[i] != '=' && i + 1 < sizeof(szName); ++i) {
    szName[i] = pszText[i];
  }
  if (pszText[i] != '\0' && pszText[i] != '=') return;  // longer than any name that counts
  szName[i] = '\0';
  crash::NoteVariableChanged(szName);
}

}  // namespace

extern "C" {

BASE_VISIBLE int setenv(const char* pszName, const char* pszValue, int iOverwrite) noexcept {
  static const SetenvFn pfnNext = Next<SetenvFn>("setenv");
  if (pfnNext == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int iResult = pfnNext(pszName, pszValue, iOverwrite);
  if (iResult != 0) return iResult;
  // The value getenv finds follows "NAME=" in the text the C library made.
  const char* pszNow = ::getenv(pszName);
  const size_t iName = std::strlen(pszName);
  if (pszNow != nullptr && std::strncmp(pszNow - iName - 1, pszName, iName) == 0) {
    crash::NoteEnvironmentText(pszNow - iName - 1);
  }
  crash::NoteVariableChanged(pszName);
  return iResult;
}

BASE_VISIBLE int putenv(char* pszText) noexcept {
  static const PutenvFn pfnNext = Next<PutenvFn>("putenv");
  if (pfnNext == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int iResult = pfnNext(pszText);
  // A text without "=" removes the variable and stays the program's own.
  if (iResult == 0 && std::strchr(pszText, '=') != nullptr) {
    crash::NoteEnvironmentText(pszText);
  }
  if (iResult == 0) NoteChangeOf(pszText);
  return iResult;
}

BASE_VISIBLE int unsetenv(const char* pszName) noexcept {
  static const UnsetenvFn pfnNext = Next<UnsetenvFn>("unsetenv");
  if (pfnNext == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const int iResult = pfnNext(pszName);
  if (iResult == 0) crash::NoteVariableChanged(pszName);
  return iResult;
}

}  // extern "C"

// Bounded formatting and memory functions; plain C library calls, no OS specifics.
#include <cstdio>
#include <cstring>

#include "platform/tilo.h"

thread_local int __tilo_safec_errno_t = 0;

void __tilo_safec_error_handle(const char* pszFile, int iLine, const char* pszFunction,
                               const char* pszOperation, int iCode) {
  // Nothing to recover: the caller goes on. Keep the facts for a debugger.
  (void)pszFile;
  (void)iLine;
  (void)pszFunction;
  (void)pszOperation;
  (void)iCode;
}

int TILO_Vsnprintf_s(char* pBuffer, size_t iSize, size_t iCount, const char* pszFormat,
                     va_list args) {
  if (pBuffer == nullptr || iSize == 0) return 0;
  if (pszFormat == nullptr) {
    pBuffer[0] = '\0';
    return 0;
  }
  // iCount may be SIZE_MAX (as many as fit): compared before adding so it cannot wrap to 0.
  const size_t iLimit = iCount < iSize ? iCount + 1 : iSize;
  int n = std::vsnprintf(pBuffer, iLimit, pszFormat, args);
  if (n < 0) {
    pBuffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < iLimit ? n : static_cast<int>(iLimit - 1);
}

int TILO_Sprintf_s(char* pBuffer, size_t iSize, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  int n = TILO_Vsnprintf_s(pBuffer, iSize, iSize == 0 ? 0 : iSize - 1, pszFormat, args);
  va_end(args);
  return n;
}

int TILO_Sscanf_s(const char* pszText, const char* pszFormat, ...) {
  if (pszText == nullptr || pszFormat == nullptr) return -1;
  va_list args;
  va_start(args, pszFormat);
  int n = std::vsscanf(pszText, pszFormat, args);
  va_end(args);
  return n;
}

int TILO_Memcpy_s(void* pDest, size_t iDestSize, const void* pSrc, size_t iCount) {
  if (pDest == nullptr || pSrc == nullptr) return 22;  // EINVAL
  if (iCount > iDestSize) return 34;                   // ERANGE
  std::memmove(pDest, pSrc, iCount);
  return 0;
}

int TILO_Memset_s(void* pDest, size_t iDestSize, int iValue, size_t iCount) {
  if (pDest == nullptr) return 22;
  if (iCount > iDestSize) return 34;
  std::memset(pDest, iValue, iCount);
  return 0;
}

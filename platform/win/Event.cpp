#include <windows.h>

#include "platform/tilo.h"

TILO_Event TILO_CreateEvent(int iManualReset) {
  return ::CreateEventA(nullptr, iManualReset != 0 ? TRUE : FALSE, FALSE, nullptr);
}

void TILO_SetEvent(TILO_Event hEvent) {
  if (hEvent != nullptr) ::SetEvent(hEvent);
}

void TILO_ResetEvent(TILO_Event hEvent) {
  if (hEvent != nullptr) ::ResetEvent(hEvent);
}

int TILO_WaitForSingleObject(TILO_Event hEvent, unsigned int iMilliseconds) {
  if (hEvent == nullptr) return -1;
  const DWORD dwResult = ::WaitForSingleObject(hEvent, iMilliseconds);
  if (dwResult == WAIT_OBJECT_0) return 0;
  return dwResult == WAIT_TIMEOUT ? 258 : -1;
}

void TILO_CloseEvent(TILO_Event hEvent) {
  if (hEvent != nullptr) ::CloseHandle(hEvent);
}

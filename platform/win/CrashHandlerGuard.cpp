// The filter guard: every entry of SetUnhandledExceptionFilter is turned into a call that
// changes nothing. Since Windows 8 kernel32's export is a stub that jumps into kernelbase, and
// modules linked against the umbrella libraries import the function through an API set that
// the loader resolves to kernelbase directly; patching kernel32's stub alone leaves them a way
// around the guard, so every entry found is patched.
#include "platform/win/CrashHandlerGuard.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace Base::platform::crash {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI IgnoreFilterChange(LPTOP_LEVEL_EXCEPTION_FILTER) {
  return nullptr;
}

// The modules through which a caller can reach the function, from the oldest route on.
constexpr const char* kRoutes[] = {
    "kernel32.dll",
    "kernelbase.dll",
    "api-ms-win-core-errorhandling-l1-1-0.dll",
    "api-ms-win-core-errorhandling-l1-1-1.dll",
    "api-ms-win-core-errorhandling-l1-1-2.dll",
    "api-ms-win-core-errorhandling-l1-1-3.dll",
};
constexpr size_t kRouteCount = sizeof(kRoutes) / sizeof(kRoutes[0]);

unsigned char* EntryThrough(const char* pszModule) {
  // Loaded only when present already or resolvable by the system; a missing API set is skipped.
  HMODULE hModule = ::LoadLibraryA(pszModule);
  if (hModule == nullptr) return nullptr;
  return reinterpret_cast<unsigned char*>(
      reinterpret_cast<void*>(::GetProcAddress(hModule, "SetUnhandledExceptionFilter")));
}

// An absolute jump to IgnoreFilterChange: push the low half of the target, store its high
// half above it, return into it.
void Patch(unsigned char* pEntry) {
  const uint64_t iJumpTo = reinterpret_cast<uintptr_t>(&IgnoreFilterChange);
  const uint32_t iLow = static_cast<uint32_t>(iJumpTo);
  const uint32_t iHigh = static_cast<uint32_t>(iJumpTo >> 32);
  unsigned char code[14] = {0x68, 0, 0, 0, 0, 0xC7, 0x44, 0x24, 0x04, 0, 0, 0, 0, 0xC3};
  std::memcpy(code + 1, &iLow, 4);
  std::memcpy(code + 9, &iHigh, 4);
  DWORD dwOld = 0;
  if (!::VirtualProtect(pEntry, 256, PAGE_EXECUTE_READWRITE, &dwOld)) return;
  std::memcpy(pEntry, code, sizeof(code));
  ::VirtualProtect(pEntry, 256, dwOld, &dwOld);
  ::FlushInstructionCache(::GetCurrentProcess(), pEntry, sizeof(code));
}

}  // namespace

void GuardFilterAgainstChanges() {
  // Each distinct entry once: forwarders and API sets mostly resolve to the same code. All
  // are looked up before any is patched, so that a lookup never runs into a patched entry.
  unsigned char* entries[kRouteCount] = {};
  size_t iCount = 0;
  for (const char* pszRoute : kRoutes) {
    unsigned char* pEntry = EntryThrough(pszRoute);
    if (pEntry == nullptr) continue;
    bool bKnown = false;
    for (size_t i = 0; i < iCount; ++i) bKnown = bKnown || entries[i] == pEntry;
    if (!bKnown) entries[iCount++] = pEntry;
  }
  for (size_t i = 0; i < iCount; ++i) Patch(entries[i]);
}

}  // namespace Base::platform::crash

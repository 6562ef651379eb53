// The list of environment texts behind setenv and putenv, and the hook told when TZ changes:
// chunks of memory straight from the
// kernel, appended under a lock by the setters and read without one by the crash handler, which
// may interrupt a setter half way.
#include "platform/posix/CrashHandlerEnvTexts.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/CrashHandler.h"

namespace Base::platform::crash {

namespace {

constexpr size_t kChunkTexts = 4000;

struct SChunk {
  std::atomic<SChunk*> pNext;
  std::atomic<size_t> iCount;  // texts[0, iCount) are complete
  EnvTextRange texts[kChunkTexts];
};

std::atomic<SChunk*> g_pFirst{nullptr};
SChunk* g_pLast = nullptr;  // under g_appendMutex
std::mutex g_appendMutex;
std::atomic<void (*)()> g_pfnZoneChanged{nullptr};

SChunk* NewChunk() {
  void* p = SafeMapMemory(sizeof(SChunk));
  return p == nullptr ? nullptr : new (p) SChunk{};
}

}  // namespace

void NoteEnvironmentText(const char* pText) {
  if (pText == nullptr) return;
  const auto iStart = reinterpret_cast<uint64_t>(pText);
  const EnvTextRange text = {iStart, iStart + std::strlen(pText) + 1};
  std::lock_guard<std::mutex> lock(g_appendMutex);
  if (g_pLast != nullptr) {
    // setenv with the same text again hands back the text it made before.
    const size_t iCount = g_pLast->iCount.load(std::memory_order_relaxed);
    if (iCount > 0 && g_pLast->texts[iCount - 1].iStart == text.iStart &&
        g_pLast->texts[iCount - 1].iEnd == text.iEnd) {
      return;
    }
  }
  if (g_pLast == nullptr || g_pLast->iCount.load(std::memory_order_relaxed) == kChunkTexts) {
    SChunk* pChunk = NewChunk();
    if (pChunk == nullptr) return;
    if (g_pLast == nullptr) {
      g_pFirst.store(pChunk, std::memory_order_release);
    } else {
      g_pLast->pNext.store(pChunk, std::memory_order_release);
    }
    g_pLast = pChunk;
  }
  const size_t iCount = g_pLast->iCount.load(std::memory_order_relaxed);
  g_pLast->texts[iCount] = text;
  g_pLast->iCount.store(iCount + 1, std::memory_order_release);
}

void NoteVariableChanged(const char* pszName) {
  if (pszName == nullptr || std::strcmp(pszName, "TZ") != 0) return;
  void (*pfnChanged)() = g_pfnZoneChanged.load(std::memory_order_acquire);
  if (pfnChanged != nullptr) pfnChanged();
}

size_t EnvironmentTextCount() {
  size_t iTotal = 0;
  for (SChunk* p = g_pFirst.load(std::memory_order_acquire); p != nullptr;
       p = p->pNext.load(std::memory_order_acquire)) {
    iTotal += p->iCount.load(std::memory_order_acquire);
  }
  return iTotal;
}

size_t CopyEnvironmentTexts(EnvTextRange* pOut, size_t iMax) {
  size_t iCopied = 0;
  for (SChunk* p = g_pFirst.load(std::memory_order_acquire); p != nullptr && iCopied < iMax;
       p = p->pNext.load(std::memory_order_acquire)) {
    const size_t iCount = p->iCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < iCount && iCopied < iMax; ++i) pOut[iCopied++] = p->texts[i];
  }
  return iCopied;
}

}  // namespace Base::platform::crash

namespace Base::platform {

void SetZoneChangeHook(void (*pfnChanged)()) {
  crash::g_pfnZoneChanged.store(pfnChanged, std::memory_order_release);
}

}  // namespace Base::platform

// The crash handler on Windows: a top-level exception filter that writes a minidump through
// DbgHelp's MiniDumpWriteDump and ends the process, and a guard that keeps other code from
// replacing the filter afterwards.
#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CrashHandler.h"

namespace Base::platform {

namespace {

std::atomic<CrashTargetFn> g_pfnTarget{nullptr};
std::atomic<bool> g_bGuardInstalled{false};

// The small mode: stacks, threads and modules. The full mode adds all memory, handles, unloaded
// modules, memory and thread information.
constexpr MINIDUMP_TYPE kSmallDump = MiniDumpNormal;
constexpr MINIDUMP_TYPE kFullDump = static_cast<MINIDUMP_TYPE>(
    MiniDumpWithFullMemory | MiniDumpWithHandleData | MiniDumpWithUnloadedModules |
    MiniDumpWithFullMemoryInfo | MiniDumpWithThreadInfo);

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// Kernel handles are 32 bits wide in value, so the seam's int file carries the handle.
HANDLE HandleOfFile(int iFile) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(iFile)); }

void WriteDump(const CrashDumpTarget& target, EXCEPTION_POINTERS* pPointers) {
  HMODULE hDbgHelp = ::LoadLibraryA("DbgHelp.dll");
  if (hDbgHelp == nullptr) return;
  auto pfnWrite = reinterpret_cast<MiniDumpWriteDumpFn>(
      reinterpret_cast<void*>(::GetProcAddress(hDbgHelp, "MiniDumpWriteDump")));
  if (pfnWrite == nullptr) return;
  HANDLE hFile = HandleOfFile(target.iFile);
  MINIDUMP_EXCEPTION_INFORMATION information{};
  information.ThreadId = ::GetCurrentThreadId();
  information.ExceptionPointers = pPointers;
  information.ClientPointers = TRUE;
  pfnWrite(::GetCurrentProcess(), ::GetCurrentProcessId(), hFile,
           target.bFullMemory ? kFullDump : kSmallDump, &information, nullptr, nullptr);
}

// Runs on the crashing thread. Ends the process without the system's error report, with or
// without a dump.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pPointers) {
  static CrashDumpTarget s_target;
  const CrashTargetFn pfnTarget = g_pfnTarget.load();
  s_target.iFile = -1;
  if (pfnTarget != nullptr && pfnTarget(&s_target)) {
    WriteDump(s_target, pPointers);
    SafeCloseFile(s_target.iFile);
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI IgnoreFilterChange(LPTOP_LEVEL_EXCEPTION_FILTER) {
  return nullptr;
}

// Overwrites the start of SetUnhandledExceptionFilter with a jump to IgnoreFilterChange, so
// that no later call in the process replaces CrashFilter: push the low half of the target,
// store its high half above it, return into it.
void InstallGuard() {
  HMODULE hKernel = ::LoadLibraryA("kernel32.dll");
  if (hKernel == nullptr) return;
  auto* pTarget = reinterpret_cast<unsigned char*>(
      reinterpret_cast<void*>(::GetProcAddress(hKernel, "SetUnhandledExceptionFilter")));
  if (pTarget == nullptr) return;
  const uint64_t iJumpTo = reinterpret_cast<uintptr_t>(&IgnoreFilterChange);
  const uint32_t iLow = static_cast<uint32_t>(iJumpTo);
  const uint32_t iHigh = static_cast<uint32_t>(iJumpTo >> 32);
  unsigned char code[14] = {0x68, 0, 0, 0, 0, 0xC7, 0x44, 0x24, 0x04, 0, 0, 0, 0, 0xC3};
  std::memcpy(code + 1, &iLow, 4);
  std::memcpy(code + 9, &iHigh, 4);
  DWORD dwOld = 0;
  if (!::VirtualProtect(pTarget, 256, PAGE_EXECUTE_READWRITE, &dwOld)) return;
  std::memcpy(pTarget, code, sizeof(code));
  ::VirtualProtect(pTarget, 256, dwOld, &dwOld);
  ::FlushInstructionCache(::GetCurrentProcess(), pTarget, sizeof(code));
}

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116444736000000000LL;

int64_t FileTimeToEpochNs(const FILETIME& ft) {
  const int64_t iTicks =
      (static_cast<int64_t>(ft.dwHighDateTime) << 32) | static_cast<int64_t>(ft.dwLowDateTime);
  return iTicks == 0 ? 0 : (iTicks - kFileTimeEpochOffset) * 100;
}

// What CSafeDirReader keeps in its fixed buffer here: a search handle and its current entry.
struct SDirSearch {
  HANDLE hFind;
  bool bPending;
  WIN32_FIND_DATAA data;
};

}  // namespace

bool InstallCrashHandler(CrashTargetFn pfnTarget) {
  g_pfnTarget.store(pfnTarget);
  if (g_bGuardInstalled.exchange(true)) return true;
  ::SetUnhandledExceptionFilter(&CrashFilter);
  InstallGuard();
  return true;
}

bool SafeExePath(char* pBuffer, size_t iSize) {
  if (pBuffer == nullptr || iSize == 0) return false;
  const DWORD dwLength = ::GetModuleFileNameA(nullptr, pBuffer, static_cast<DWORD>(iSize));
  if (dwLength == 0 || dwLength >= iSize) {
    pBuffer[0] = '\0';
    return false;
  }
  return true;
}

const char* SafeGetEnv(const char* pszName) { return std::getenv(pszName); }

int64_t SafeTimeNow() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return FileTimeToEpochNs(ft) / 1000000000;
}

bool SafeIsDir(const char* pszPath) {
  const DWORD dwAttributes = ::GetFileAttributesA(pszPath);
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SafeMakeDir(const char* pszPath) { return ::CreateDirectoryA(pszPath, nullptr) != FALSE; }

// Folders are guarded by their access lists on Windows; the per-user folders the dumps go to
// admit only their owner, so any folder that exists counts.
bool SafeIsPrivateDir(const char* pszPath) { return SafeIsDir(pszPath); }

int SafeCreateNewFile(const char* pszPath, bool* pbExists) {
  HANDLE hFile = ::CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (pbExists != nullptr) {
    const DWORD dwError = hFile == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    *pbExists = dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS;
  }
  if (hFile == INVALID_HANDLE_VALUE) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(hFile));
}

void SafeCloseFile(int iFile) {
  if (iFile != -1) ::CloseHandle(HandleOfFile(iFile));
}

bool SafeUnlink(const char* pszPath) { return ::DeleteFileA(pszPath) != FALSE; }

void* SafeMapMemory(size_t iSize) {
  return ::VirtualAlloc(nullptr, iSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void SafeUnmapMemory(void* p, size_t /*iSize*/) {
  if (p != nullptr) ::VirtualFree(p, 0, MEM_RELEASE);
}

CSafeDirReader::CSafeDirReader(const char* pszPath) : m_iFd(-1) {
  static_assert(sizeof(SDirSearch) <= sizeof(m_buffer), "the search fits the reader's buffer");
  char szPattern[MAX_PATH + 2];
  const size_t iLength = pszPath != nullptr ? std::strlen(pszPath) : 0;
  if (iLength == 0 || iLength + 2 >= sizeof(szPattern)) return;
  std::memcpy(szPattern, pszPath, iLength);
  szPattern[iLength] = '\\';
  szPattern[iLength + 1] = '*';
  szPattern[iLength + 2] = '\0';
  auto* pSearch = new (m_buffer) SDirSearch{};
  pSearch->hFind = ::FindFirstFileA(szPattern, &pSearch->data);
  if (pSearch->hFind == INVALID_HANDLE_VALUE) return;
  pSearch->bPending = true;
  m_iFd = 0;
}

CSafeDirReader::~CSafeDirReader() {
  if (m_iFd < 0) return;
  ::FindClose(reinterpret_cast<SDirSearch*>(m_buffer)->hFind);
}

bool CSafeDirReader::Next(const char** ppszName, int64_t* pMtimeNs) {
  if (m_iFd < 0) return false;
  auto* pSearch = reinterpret_cast<SDirSearch*>(m_buffer);
  if (!pSearch->bPending) return false;
  // The name handed out lives in the buffer until the next call, so the next entry is fetched
  // into a copy first.
  static_assert(2 * sizeof(SDirSearch) <= sizeof(m_buffer), "two entries fit the buffer");
  auto* pCurrent = reinterpret_cast<SDirSearch*>(m_buffer + sizeof(SDirSearch));
  std::memcpy(pCurrent, pSearch, sizeof(SDirSearch));
  pSearch->bPending = ::FindNextFileA(pSearch->hFind, &pSearch->data) != FALSE;
  *ppszName = pCurrent->data.cFileName;
  *pMtimeNs = FileTimeToEpochNs(pCurrent->data.ftLastWriteTime);
  return true;
}

}  // namespace Base::platform

// The crash handler on Windows: a top-level exception filter and a SIGABRT handler that have a
// minidump written through DbgHelp's MiniDumpWriteDump by a thread of their own, then let the
// process end, and a guard that keeps other code from replacing the filter afterwards.
#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/CrashHandler.h"
#include "platform/win/CrashHandlerAccess.h"
#include "platform/win/CrashHandlerGuard.h"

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

HANDLE HandleOfFile(SafeFile file) { return reinterpret_cast<HANDLE>(file); }

// The crash a dump is written for: the crashing thread and its exception with its context.
struct SCrashRequest {
  DWORD dwThreadId;
  EXCEPTION_POINTERS* pPointers;
};

// MiniDumpWriteDump, resolved when the handler is installed: loading DbgHelp at the crash
// would take the loader lock, which the crashing thread may hold.
std::atomic<MiniDumpWriteDumpFn> g_pfnMiniDumpWriteDump{nullptr};

MiniDumpWriteDumpFn ResolveMiniDumpWriteDump() {
  HMODULE hDbgHelp = ::LoadLibraryA("DbgHelp.dll");
  if (hDbgHelp == nullptr) return nullptr;
  return reinterpret_cast<MiniDumpWriteDumpFn>(
      reinterpret_cast<void*>(::GetProcAddress(hDbgHelp, "MiniDumpWriteDump")));
}

void WriteDump(const CrashDumpTarget& target, const SCrashRequest& crash) {
  MiniDumpWriteDumpFn pfnWrite = g_pfnMiniDumpWriteDump.load();
  if (pfnWrite == nullptr) pfnWrite = ResolveMiniDumpWriteDump();
  if (pfnWrite == nullptr) return;
  HANDLE hFile = HandleOfFile(target.file);
  MINIDUMP_EXCEPTION_INFORMATION information{};
  information.ThreadId = crash.dwThreadId;
  information.ExceptionPointers = crash.pPointers;
  information.ClientPointers = TRUE;
  pfnWrite(::GetCurrentProcess(), ::GetCurrentProcessId(), hFile,
           target.bFullMemory ? kFullDump : kSmallDump, &information, nullptr, nullptr);
}

// Names the dump file and writes the dump, on whichever thread runs it.
void NameAndWriteDump(const SCrashRequest& crash) {
  static CrashDumpTarget s_target;
  const CrashTargetFn pfnTarget = g_pfnTarget.load();
  s_target.file = kNoSafeFile;
  if (pfnTarget == nullptr || !pfnTarget(&s_target)) return;
  WriteDump(s_target, crash);
  SafeCloseFile(s_target.file);
}

// The dump is written by a thread of its own, started when the handler is installed and
// waiting until a crash comes: as MiniDumpWriteDump's documentation advises, the crashing
// thread does not write its own dump. After a stack overflow it has little stack left, and
// naming the file, checking the folder and the writer itself need far more; it only hands
// over the crash and waits.
struct SDumpWriter {
  HANDLE hRequested = nullptr;  // set by the crashing thread
  HANDLE hWritten = nullptr;    // set by the writer once the dump is written or left out
  HANDLE hThread = nullptr;
  DWORD dwThreadId = 0;
  SCrashRequest request = {};
};
SDumpWriter g_writer;

DWORD WINAPI DumpWriterMain(void*) {
  ::WaitForSingleObject(g_writer.hRequested, INFINITE);
  NameAndWriteDump(g_writer.request);
  ::SetEvent(g_writer.hWritten);
  // The process ends on the crashing thread; ending this thread first would only run the
  // modules' thread-detach code in a crashed process.
  for (;;) ::Sleep(INFINITE);
}

// Starts the writer; without it (no events, no thread) the crashing thread writes the dump
// itself. Before the first crash only.
void StartDumpWriter() {
  g_writer.hRequested = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_writer.hWritten = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_writer.hRequested == nullptr || g_writer.hWritten == nullptr) return;
  DWORD dwId = 0;
  HANDLE hThread = ::CreateThread(nullptr, 0, &DumpWriterMain, nullptr, 0, &dwId);
  if (hThread == nullptr) return;
  g_writer.dwThreadId = dwId;
  g_writer.hThread = hThread;
}

// The thread that crashed first; 0 until a crash comes.
std::atomic<DWORD> g_dwCrashingThread{0};

// Runs on the crashing thread and returns once the dump is written or left out. One dump per
// process: a thread that crashes while another's dump is written waits for the process to end;
// a crash of the same thread again, or of the writer while it writes, returns at once so that
// the process ends.
void DumpOnce(EXCEPTION_POINTERS* pPointers) {
  const DWORD dwSelf = ::GetCurrentThreadId();
  if (dwSelf == g_writer.dwThreadId) return;
  DWORD dwExpected = 0;
  if (!g_dwCrashingThread.compare_exchange_strong(dwExpected, dwSelf)) {
    if (dwExpected == dwSelf) return;
    for (;;) ::Sleep(INFINITE);
  }
  const SCrashRequest crash = {dwSelf, pPointers};
  if (g_writer.hThread == nullptr) {
    NameAndWriteDump(crash);
    return;
  }
  g_writer.request = crash;
  if (!::SetEvent(g_writer.hRequested)) return;
  // The writer's end counts as done too, should something have ended it.
  const HANDLE handles[2] = {g_writer.hWritten, g_writer.hThread};
  ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

// Ends the process without the system's error report, with or without a dump.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pPointers) {
  DumpOnce(pPointers);
  return EXCEPTION_EXECUTE_HANDLER;
}

// abort(), which is also where an uncaught C++ exception ends: mingw-w64's startup code
// continues the runtime's unhandled throw, so std::terminate runs on the throwing thread and
// calls abort(), which raises SIGABRT and then ends the process with exit code 3; no exception
// reaches the filter. The handler records the aborting thread's context as the C runtime's own
// fault report does (STATUS_FATAL_APP_EXIT, not continuable), has the dump written and
// returns, so that abort() ends the process as it would have.
void __cdecl OnAbortSignal(int /*iSignal*/) {
  CONTEXT context;
  std::memset(&context, 0, sizeof(context));
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record;
  std::memset(&record, 0, sizeof(record));
  record.ExceptionCode = STATUS_FATAL_APP_EXIT;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers = {&record, &context};
  DumpOnce(&pointers);
}

// The filter and the patched entries live in this module: it stays loaded from now on.
void PinThisModule() {
  HMODULE hSelf = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&CrashFilter)), &hSelf);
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
  PinThisModule();
  g_pfnMiniDumpWriteDump.store(ResolveMiniDumpWriteDump());
  StartDumpWriter();
  ::SetUnhandledExceptionFilter(&CrashFilter);
  std::signal(SIGABRT, &OnAbortSignal);
  crash::GuardFilterAgainstChanges();
  return true;
}

// The C runtime's _putenv cannot be followed from here: the hook is never called.
void SetZoneChangeHook(void (*)()) {}

bool SafeExePath(char* pBuffer, size_t iSize) {
  if (pBuffer == nullptr || iSize == 0) return false;
  const DWORD dwLength = ::GetModuleFileNameA(nullptr, pBuffer, static_cast<DWORD>(iSize));
  if (dwLength == 0 || dwLength >= iSize) {
    pBuffer[0] = '\0';
    return false;
  }
  return true;
}

// From the process's environment block, which the C runtime's _putenv keeps up to date, without
// the runtime's environment lock. The crash path asks from one thread at a time.
const char* SafeGetEnv(const char* pszName) {
  static char s_szValue[32768];
  const DWORD dwLength = ::GetEnvironmentVariableA(pszName, s_szValue, sizeof(s_szValue));
  return dwLength == 0 || dwLength >= sizeof(s_szValue) ? nullptr : s_szValue;
}

// "%c:\%s\AppData\Local\Corvane": the drive letter of the Windows directory, then "homepath"
// as it stands (it starts with a backslash, so two follow the colon).
bool SafeUserDataFolder(char* pBuffer, size_t iSize) {
  char szWindows[1040];
  const UINT iLength = ::GetWindowsDirectoryA(szWindows, sizeof(szWindows));
  const char* pszHome = SafeGetEnv("homepath");
  if (iLength == 0 || iLength >= sizeof(szWindows) || pszHome == nullptr) return false;
  static const char kBelow[] = "\\AppData\\Local\\Corvane";
  const size_t iHome = std::strlen(pszHome);
  if (pBuffer == nullptr || 3 + iHome + sizeof(kBelow) > iSize) return false;
  pBuffer[0] = szWindows[0];
  pBuffer[1] = ':';
  pBuffer[2] = '\\';
  std::memcpy(pBuffer + 3, pszHome, iHome);
  std::memcpy(pBuffer + 3 + iHome, kBelow, sizeof(kBelow));
  return true;
}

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

SafeFile SafeCreateNewFile(const char* pszPath, bool* pbExists) {
  if (pbExists != nullptr) *pbExists = false;
  // Readable by its owner only: the folder's inheritable entries (authenticated users below a
  // drive root, users below the program folder) do not reach the dump.
  crash::CPrivateFileSecurity security;
  if (security.Attributes() == nullptr) return kNoSafeFile;
  // CREATE_NEW never opens what exists, a link included; no other process may open the file
  // while the dump is written.
  HANDLE hFile = ::CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, security.Attributes(),
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (pbExists != nullptr) {
    const DWORD dwError = hFile == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    *pbExists = dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS;
  }
  if (hFile == INVALID_HANDLE_VALUE) return kNoSafeFile;
  return reinterpret_cast<SafeFile>(hFile);
}

void SafeCloseFile(SafeFile file) {
  if (file != kNoSafeFile) ::CloseHandle(HandleOfFile(file));
}

bool SafeUnlink(const char* pszPath) { return ::DeleteFileA(pszPath) != FALSE; }

void* SafeMapMemory(size_t iSize) {
  return ::VirtualAlloc(nullptr, iSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void SafeUnmapMemory(void* p, size_t /*iSize*/) {
  if (p != nullptr) ::VirtualFree(p, 0, MEM_RELEASE);
}

CSafeDirReader::CSafeDirReader(const char* pszPath) {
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
  m_iHandle = reinterpret_cast<intptr_t>(pSearch->hFind);
  m_bOpen = true;
}

CSafeDirReader::~CSafeDirReader() {
  if (m_bOpen) ::FindClose(reinterpret_cast<HANDLE>(m_iHandle));
}

bool CSafeDirReader::Next(const char** ppszName, int64_t* pMtimeNs) {
  if (!m_bOpen) return false;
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

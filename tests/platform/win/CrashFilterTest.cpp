// The Windows crash handler: a child that dies after RunCrashHandler (a fault, an uncaught C++
// exception, abort(), a fault with little stack left) leaves a minidump whose streams name the
// exception, the dying thread and the loaded modules, and ends as it would have without the
// handler; the guard keeps the filter in place against replacements through every route.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/DumpUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAccessViolation = 0xC0000005u;
// What the C runtime reports for abort(), the end of an uncaught C++ exception too.
constexpr uint32_t kFatalAppExit = 0x40000015u;
constexpr int kAbortExitCode = 3;
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kExceptionStream = 6;

LONG WINAPI OtherFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// Crashes on a page that admits no access (Wine does not fault on a write to address 0).
[[noreturn]] void CrashOnNoAccessPage() {
  auto* pPage = static_cast<volatile int*>(
      ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
  *pPage = 42;
  ::ExitProcess(3);  // not reached
}

using FilterSetter = LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER);

// The filter setter as a module reaches it through `module` (kernel32, kernelbase, or the API
// set that umbrella-linked modules import); null when the system has no such module.
FilterSetter SetterThrough(const char* pszModule) {
  HMODULE hModule = ::LoadLibraryA(pszModule);
  if (hModule == nullptr) return nullptr;
  return reinterpret_cast<FilterSetter>(
      reinterpret_cast<void*>(::GetProcAddress(hModule, "SetUnhandledExceptionFilter")));
}

bool WriteThreadId(const std::string& folder) {
  FILE* pFile = std::fopen((folder + "\\thread").c_str(), "w");
  if (pFile == nullptr) return false;
  std::fprintf(pFile, "%lu", ::GetCurrentThreadId());
  std::fclose(pFile);
  return true;
}

// Uses up the thread's stack until fewer than kLeftBytes remain above its lowest reserved
// address, then crashes there: the filter has to make do with what is left.
constexpr size_t kLeftBytes = 24u << 10;

size_t StackLeft() {
  MEMORY_BASIC_INFORMATION info{};
  volatile char here = 0;
  ::VirtualQuery(const_cast<char*>(&here), &info, sizeof(info));
  return static_cast<size_t>(const_cast<char*>(&here) - static_cast<char*>(info.AllocationBase));
}

[[noreturn]] __attribute__((noinline)) void CrashWithLittleStack(int iDepth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(iDepth);
  if (StackLeft() > kLeftBytes) CrashWithLittleStack(iDepth + 1);
  frame[1] = frame[0];
  CrashOnNoAccessPage();
}

DWORD WINAPI LowStackThread(void* pFolder) {
  if (!WriteThreadId(*static_cast<const std::string*>(pFolder))) return 4;
  CrashWithLittleStack(0);
}

// args: dump folder, then how to end: "plain" (an access violation), "guard" / "guard-kernelbase"
// / "guard-apiset" (after trying to replace the filter through that route), "throw" and
// "thread-throw" (a C++ exception nobody catches, on the main thread or a std::thread),
// "abort", "low-stack" (an access violation with little stack left), "zone=TZ" (an access
// violation after TZ was set to that). Reports its crashing
// thread's id in a file beside the dumps, then crashes.
BASE_TEST_PEER(CrashingChild) {
  const std::string& folder = args[0];
  const std::string mode = args.size() > 1 ? args[1] : "plain";
  Base::DumpUtil::SetDumpPath(folder.c_str());
  Base::DumpUtil::RunCrashHandler();
  const char* pszRoute = mode == "guard"              ? "kernel32.dll"
                         : mode == "guard-kernelbase" ? "kernelbase.dll"
                         : mode == "guard-apiset"     ? "api-ms-win-core-errorhandling-l1-1-0.dll"
                                                      : nullptr;
  if (pszRoute != nullptr) {
    const FilterSetter pfnSet = SetterThrough(pszRoute);
    if (pfnSet == nullptr) return 6;
    // The guard turns every later replacement into a no-op that returns null.
    if (pfnSet(&OtherFilter) != nullptr) return 5;
  }
  if (mode == "thread-throw") {
    std::thread thread([&folder] {
      if (WriteThreadId(folder)) throw std::runtime_error("nobody catches this");
    });
    thread.join();
    return 4;
  }
  if (mode == "low-stack") {
    HANDLE hThread =
        ::CreateThread(nullptr, 256u << 10, &LowStackThread, const_cast<std::string*>(&folder),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (hThread == nullptr) return 4;
    ::WaitForSingleObject(hThread, INFINITE);
    return 4;
  }
  // A zone set afterwards, as a host does with _putenv: the dump's name follows it.
  if (mode.rfind("zone=", 0) == 0 && _putenv(("TZ=" + mode.substr(5)).c_str()) != 0) return 7;
  if (!WriteThreadId(folder)) return 4;
  if (mode == "throw") throw std::runtime_error("nobody catches this");
  if (mode == "abort") std::abort();
  CrashOnNoAccessPage();
}

struct SStream {
  uint32_t iType;
  uint32_t iSize;
  uint32_t iRva;
};

// The streams of a minidump file, after checking its header.
bool ReadStreams(const std::string& bytes, std::vector<SStream>* pStreams) {
  if (bytes.size() < 32 || bytes.compare(0, 4, "MDMP") != 0) return false;
  uint32_t iCount = 0;
  uint32_t iDirectory = 0;
  std::memcpy(&iCount, bytes.data() + 8, 4);
  std::memcpy(&iDirectory, bytes.data() + 12, 4);
  if (iDirectory + static_cast<uint64_t>(iCount) * 12 > bytes.size()) return false;
  for (uint32_t i = 0; i < iCount; ++i) {
    SStream stream;
    std::memcpy(&stream, bytes.data() + iDirectory + i * 12, 12);
    if (stream.iRva + static_cast<uint64_t>(stream.iSize) > bytes.size()) return false;
    pStreams->push_back(stream);
  }
  return true;
}

const SStream* Find(const std::vector<SStream>& streams, uint32_t iType) {
  for (const SStream& stream : streams)
    if (stream.iType == iType) return &stream;
  return nullptr;
}

uint32_t U32(const std::string& bytes, uint64_t iOffset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + iOffset, 4);
  return v;
}

// The module names of the module list (UTF-16 names, ASCII letters compared).
std::vector<std::string> ModuleNames(const std::string& bytes, const SStream& list) {
  std::vector<std::string> names;
  const uint32_t iCount = U32(bytes, list.iRva);
  constexpr uint32_t kModuleSize = 108;  // MINIDUMP_MODULE
  for (uint32_t i = 0; i < iCount; ++i) {
    const uint64_t iModule = list.iRva + 4 + static_cast<uint64_t>(i) * kModuleSize;
    const uint32_t iNameRva = U32(bytes, iModule + 20);
    const uint32_t iLength = U32(bytes, iNameRva);
    std::string name;
    for (uint32_t j = 0; j + 1 < iLength; j += 2) name.push_back(bytes[iNameRva + 4 + j]);
    names.push_back(fs::path(name).filename().string());
  }
  return names;
}

struct SCrashCase {
  const char* pszMode;
  int iExitCode;
  uint32_t iExceptionCode;
};

void PrintTo(const SCrashCase& crash, std::ostream* pOut) { *pOut << crash.pszMode; }

class CCrashFilterTest : public ::testing::TestWithParam<SCrashCase> {};

TEST_P(CCrashFilterTest, CrashLeavesADumpWithExceptionThreadAndModules) {
  testsupport::CTempDir dir;
  testsupport::CChildProcess child;
  const SCrashCase& crash = GetParam();
  ASSERT_TRUE(testsupport::StartPeer(child, "CrashingChild", {dir.Path(), crash.pszMode}));
  ASSERT_TRUE(child.Wait(60000));
  EXPECT_EQ(crash.iExitCode, child.ExitCode());

  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(fs::path(dir.Path()) / "log"))
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  ASSERT_EQ(1u, dumps.size());
  EXPECT_EQ(0u, dumps[0].filename().string().rfind("Dump_", 0)) << dumps[0];
  const std::string bytes = testsupport::ReadFileText(dumps[0].string());
  std::vector<SStream> streams;
  ASSERT_TRUE(ReadStreams(bytes, &streams));

  const uint32_t iCrashThread =
      static_cast<uint32_t>(std::stoul(testsupport::ReadFileText(dir.Path() + "\\thread")));
  const SStream* pException = Find(streams, kExceptionStream);
  ASSERT_NE(nullptr, pException);
  // MINIDUMP_EXCEPTION_STREAM: thread id, alignment, then the exception record's code.
  EXPECT_EQ(iCrashThread, U32(bytes, pException->iRva));
  EXPECT_EQ(crash.iExceptionCode, U32(bytes, pException->iRva + 8));

  const SStream* pThreads = Find(streams, kThreadListStream);
  ASSERT_NE(nullptr, pThreads);
  bool bCrashThreadListed = false;
  const uint32_t iThreads = U32(bytes, pThreads->iRva);
  for (uint32_t i = 0; i < iThreads; ++i)
    if (U32(bytes, pThreads->iRva + 4 + static_cast<uint64_t>(i) * 48) == iCrashThread)
      bCrashThreadListed = true;
  EXPECT_TRUE(bCrashThreadListed);

  const SStream* pModules = Find(streams, kModuleListStream);
  ASSERT_NE(nullptr, pModules);
  const std::vector<std::string> modules = ModuleNames(bytes, *pModules);
  const std::string exe = fs::path(testsupport::SelfPath()).filename().string();
  EXPECT_NE(modules.end(), std::find(modules.begin(), modules.end(), exe));
}

constexpr int kFaultExit = static_cast<int>(kAccessViolation);

INSTANTIATE_TEST_SUITE_P(
    EveryWayToDie, CCrashFilterTest,
    ::testing::Values(SCrashCase{"plain", kFaultExit, kAccessViolation},
                      SCrashCase{"guard", kFaultExit, kAccessViolation},
                      SCrashCase{"guard-kernelbase", kFaultExit, kAccessViolation},
                      SCrashCase{"guard-apiset", kFaultExit, kAccessViolation},
                      SCrashCase{"low-stack", kFaultExit, kAccessViolation},
                      SCrashCase{"throw", kAbortExitCode, kFatalAppExit},
                      SCrashCase{"thread-throw", kAbortExitCode, kFatalAppExit},
                      SCrashCase{"abort", kAbortExitCode, kFatalAppExit}),
    [](const ::testing::TestParamInfo<SCrashCase>& info) {
      std::string name = info.param.pszMode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// The seconds from tFrom to tTo as local "YYYYMMDDHHMMSS" at a fixed offset east of UTC.
std::vector<std::string> StampsAt(std::time_t tFrom, std::time_t tTo, int iOffsetEast) {
  std::vector<std::string> stamps;
  for (std::time_t t = tFrom; t <= tTo; ++t) {
    const std::time_t local = t + iOffsetEast;
    const std::tm* pFields = std::gmtime(&local);
    char szStamp[15];
    std::strftime(szStamp, sizeof(szStamp), "%Y%m%d%H%M%S", pFields);
    stamps.push_back(szStamp);
  }
  return stamps;
}

TEST(CrashFilterZoneTest, NameFollowsAZoneSetAfterTheHandlerWasInstalled) {
  // A zone without daylight time that the system's is not, at the moment.
  TIME_ZONE_INFORMATION system;
  const DWORD dwId = ::GetTimeZoneInformation(&system);
  const LONG iSystemBias = system.Bias + (dwId == TIME_ZONE_ID_DAYLIGHT   ? system.DaylightBias
                                          : dwId == TIME_ZONE_ID_STANDARD ? system.StandardBias
                                                                          : 0);
  const bool bKolkata = iSystemBias != -330;
  const std::string zone = bKolkata ? "IST-5:30" : "CST-8";
  const int iOffset = bKolkata ? 19800 : 28800;

  testsupport::CTempDir dir;
  testsupport::CChildProcess child;
  const std::time_t tBefore = std::time(nullptr);
  ASSERT_TRUE(testsupport::StartPeer(child, "CrashingChild", {dir.Path(), "zone=" + zone}));
  ASSERT_TRUE(child.Wait(60000));
  const std::time_t tAfter = std::time(nullptr);
  EXPECT_EQ(static_cast<int>(kAccessViolation), child.ExitCode());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(dir.Path()) / "log"))
    if (entry.path().extension() == ".dmp") names.push_back(entry.path().filename().string());
  ASSERT_EQ(1u, names.size());
  const std::string stamp = names[0].substr(names[0].size() - 18, 14);
  const std::vector<std::string> stamps = StampsAt(tBefore, tAfter, iOffset);
  EXPECT_NE(stamps.end(), std::find(stamps.begin(), stamps.end(), stamp))
      << names[0] << " is not in " << zone;
}

}  // namespace

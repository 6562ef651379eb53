// The Windows crash filter: a child that crashes after RunCrashHandler leaves a minidump whose
// streams name the exception, the crashing thread and the loaded modules, and ends with the
// exception's code; the guard keeps the filter in place against later replacements.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/DumpUtil.h"
#include "platform/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAccessViolation = 0xC0000005u;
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

// args: dump folder, "guard" to try replacing the filter first. Reports its crashing thread's
// id in a file beside the dumps, then crashes.
BASE_TEST_PEER(CrashingChild) {
  Base::DumpUtil::SetDumpPath(args[0].c_str());
  Base::DumpUtil::RunCrashHandler();
  if (args.size() > 1 && args[1] == "guard") {
    // The guard turns every later replacement into a no-op that returns null.
    if (::SetUnhandledExceptionFilter(&OtherFilter) != nullptr) return 5;
  }
  FILE* pFile = std::fopen((args[0] + "\\thread").c_str(), "w");
  if (pFile == nullptr) return 4;
  std::fprintf(pFile, "%lu", ::GetCurrentThreadId());
  std::fclose(pFile);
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

class CCrashFilterTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CCrashFilterTest, CrashLeavesADumpWithExceptionThreadAndModules) {
  testsupport::CTempDir dir;
  Base::platform::CChildProcess child;
  ASSERT_TRUE(testsupport::StartPeer(child, "CrashingChild", {dir.Path(), GetParam()}));
  ASSERT_TRUE(child.Wait(60000));
  EXPECT_EQ(static_cast<int>(kAccessViolation), child.ExitCode());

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
  EXPECT_EQ(kAccessViolation, U32(bytes, pException->iRva + 8));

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

INSTANTIATE_TEST_SUITE_P(WithAndWithoutReplacement, CCrashFilterTest,
                         ::testing::Values("plain", "guard"));

}  // namespace

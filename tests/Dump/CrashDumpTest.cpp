// Real crashes: copies of this test binary run as children, crash, and leave dumps that are
// checked for their names, folders, retention, content and with lldb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Base/TimeUtil.h"
#include "platform/posix/MinidumpFormat.h"
#include "tests/Dump/DumpChildren.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct CrashResult {
  bool bEnded = false;
  int iSignal = 0;
  int iExitCode = -1;
  std::set<std::string> stamps;  // local "YYYYMMDDHHMMSS" of each second the child ran
};

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The new dumps of the executable name in a folder: "Dump_" + name + "_" + 14 digits + ".dmp".
std::vector<std::string> NewDumps(const std::string& folder, const std::string& name) {
  const std::string prefix = "Dump_" + name + "_";
  std::vector<std::string> dumps;
  for (const std::string& file : FileNames(folder)) {
    if (file.size() != prefix.size() + 18 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 4, 4, ".dmp") != 0) {
      continue;
    }
    const std::string stamp = file.substr(prefix.size(), 14);
    if (stamp.find_first_not_of("0123456789") == std::string::npos) dumps.push_back(file);
  }
  return dumps;
}

std::string ReadBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  std::string content(static_cast<size_t>(fs::file_size(path, error)), '\0');
  if (error) return std::string();
  in.read(&content[0], static_cast<std::streamsize>(content.size()));
  return content;
}

namespace md = Base::platform::minidump;

// A record of type T at offset iAt of a dump's bytes; false when the bytes end before it.
template <typename T>
bool ReadRecord(const std::string& content, uint64_t iAt, T* pOut) {
  if (iAt > content.size() || content.size() - iAt < sizeof(T)) return false;
  std::memcpy(pOut, content.data() + iAt, sizeof(T));
  return true;
}

// Where the stream of a type lies in a dump; a zero location when it has none.
md::LocationDescriptor FindStream(const std::string& content, uint32_t iType) {
  md::Header header{};
  if (!ReadRecord(content, 0, &header)) return {};
  for (uint32_t i = 0; i < header.NumberOfStreams; ++i) {
    md::Directory entry{};
    if (!ReadRecord(content, header.StreamDirectoryRva + i * sizeof(entry), &entry)) break;
    if (entry.StreamType == iType) return entry.Location;
  }
  return {};
}

// The thread records of a dump and the id of the thread that crashed.
std::vector<md::Thread> DumpThreads(const std::string& content, uint32_t* pCrashedTid) {
  md::ExceptionStream exception{};
  ReadRecord(content, FindStream(content, md::kExceptionStream).Rva, &exception);
  *pCrashedTid = exception.ThreadId;
  const md::LocationDescriptor list = FindStream(content, md::kThreadListStream);
  uint32_t iCount = 0;
  std::vector<md::Thread> threads;
  if (list.DataSize == 0 || !ReadRecord(content, list.Rva, &iCount)) return threads;
  for (uint32_t i = 0; i < iCount; ++i) {
    md::Thread thread{};
    if (!ReadRecord(content, list.Rva + 4 + i * sizeof(thread), &thread)) break;
    threads.push_back(thread);
  }
  return threads;
}

class CrashDumpTest : public ::testing::Test {
 protected:
  // A copy of this binary named exeName in its own folder; returns the folder.
  std::string InstallChild(const std::string& exeName) {
    const std::string folder = m_dir.File("app");
    fs::create_directories(folder);
    m_exe = folder + "/" + exeName;
    fs::copy_file(testsupport::SelfPath(), m_exe, fs::copy_options::overwrite_existing);
    return folder;
  }

  CrashResult Crash(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) {
    CrashResult result;
    std::vector<std::string> fullEnv = env;
    fullEnv.push_back(std::string("BASE_DUMP_TEST_SECRET=") + kEnvMarker);
    // The crash handler hands each signal on to the handler that was there before it, which
    // would be the sanitizer's own report of the crash: the child runs without them.
    for (const char* pszName : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (!kSanitized) break;
      const char* pszOptions = std::getenv(pszName);
      fullEnv.push_back(std::string(pszName) + "=" + (pszOptions != nullptr ? pszOptions : "") +
                        ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
    }
    // The system clock, not std::time: that one may lag the precise clock by a tick.
    const std::time_t tBefore =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    testsupport::CChildProcess child;
    EXPECT_TRUE(testsupport::StartPeerAs(child, m_exe, "DumpCrashChild", args, fullEnv));
    result.bEnded = child.Wait(15000);
    if (!result.bEnded) child.Kill();
    const std::time_t tAfter =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (std::time_t t = tBefore; t <= tAfter; ++t)
      result.stamps.insert(Base::TimeUtil::TimeT2StrShortDatetime(t));
    // The process seam reports an end by a signal as 128 + its number.
    result.iExitCode = child.ExitCode();
    result.iSignal = result.iExitCode > 128 ? result.iExitCode - 128 : 0;
    return result;
  }

  // Crashes the installed "Client" child with default settings and an empty log folder;
  // expects it to end by iSignal and returns the new dumps.
  std::vector<std::string> CrashWithDefaults(const std::string& action, int iSignal) {
    const std::string folder = m_dir.File("app/log");
    fs::remove_all(folder);
    const CrashResult result = Crash({action});
    EXPECT_TRUE(result.bEnded);
    EXPECT_EQ(iSignal, result.iSignal) << "exit code " << result.iExitCode;
    return NewDumps(folder, "Client");
  }

  testsupport::CTempDir m_dir;
  std::string m_exe;
};

// The stamp of a dump file name is one of the seconds the child ran.
void ExpectStampIn(const std::string& dump, const CrashResult& result) {
  const std::string stamp = dump.substr(dump.size() - 18, 14);
  EXPECT_EQ(1u, result.stamps.count(stamp)) << dump;
}

TEST_F(CrashDumpTest, NullWriteLeavesNamedSmallDumpInLogBesideExecutable) {
  struct Case {
    const char* pszExe;
    const char* pszName;
  };
  const Case kCases[] = {
      {"Client.exe", "Client"}, {"Client", "Client"}, {"tool.EXE", "tool"},
      {"my.app", "my.app"},     {"exe", "exe"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszExe);
    const std::string folder = InstallChild(c.pszExe);
    fs::remove_all(folder + "/log");
    const CrashResult result = Crash({"null"});
    ASSERT_TRUE(result.bEnded);
    EXPECT_EQ(SIGSEGV, result.iSignal);
    const std::vector<std::string> dumps = NewDumps(folder + "/log", c.pszName);
    ASSERT_EQ(1u, dumps.size());
    ExpectStampIn(dumps[0], result);
    const std::string content = ReadBinary(folder + "/log/" + dumps[0]);
    EXPECT_EQ("MDMP", content.substr(0, 4));
    EXPECT_EQ(std::string::npos, content.find(kHeapMarker));
    EXPECT_EQ(std::string::npos, content.find(kEnvMarker));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(folder + "/log/" + dumps[0]).permissions());
    fs::remove(m_exe);
  }
}

TEST_F(CrashDumpTest, EveryCaughtSignalLeavesADumpAndEndsTheChildByItself) {
  struct Case {
    const char* pszAction;
    int iSignal;
  };
  const Case kCases[] = {
      {"null", SIGSEGV}, {"fpe", SIGFPE},    {"trap", SIGILL},
      {"bus", SIGBUS},   {"abort", SIGABRT}, {"throw", SIGABRT},
  };
  InstallChild("Client");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszAction);
    EXPECT_EQ(1u, CrashWithDefaults(c.pszAction, c.iSignal).size());
  }
}

TEST_F(CrashDumpTest, DumpGoesToTheFolderOfItsMode) {
  struct Case {
    const char* pszLabel;
    std::vector<std::string> args;
    std::string folder;  // relative to the temporary folder; empty: no dump anywhere
    bool bFull;
  };
  const std::string tmp = m_dir.Path();
  const std::vector<Case> kCases = {
      {"small with path", {"null", "path=" + tmp + "/dumps"}, "dumps/log", false},
      {"full with path", {"null", "full", "path=" + tmp + "/dumps"}, "dumps", true},
      {"full in home",
       {"null", "full", "env=HOME=" + tmp + "/home", "env=XDG_DATA_HOME="},
       "home/.local/share/Corvane/dump",
       true},
      {"full in data home",
       {"null", "full", "env=HOME=" + tmp + "/home", "env=XDG_DATA_HOME=" + tmp + "/data"},
       "data/Corvane/dump",
       true},
      {"full without home", {"null", "full", "env=HOME=", "env=XDG_DATA_HOME="}, "", true},
  };
  InstallChild("Client");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    for (const char* pszSub : {"dumps", "home", "data"}) fs::remove_all(m_dir.File(pszSub));
    fs::create_directories(m_dir.File("home"));
    const CrashResult result = Crash(c.args);
    ASSERT_TRUE(result.bEnded);
    EXPECT_EQ(SIGSEGV, result.iSignal);
    if (c.folder.empty()) {
      EXPECT_FALSE(fs::exists(m_dir.File("home/.local")));
      EXPECT_TRUE(NewDumps(m_dir.File("app/log"), "Client").empty());
      continue;
    }
    const std::vector<std::string> dumps = NewDumps(m_dir.File(c.folder), "Client");
    ASSERT_EQ(1u, dumps.size());
    ExpectStampIn(dumps[0], result);
    const std::string content = ReadBinary(m_dir.File(c.folder) + "/" + dumps[0]);
    EXPECT_EQ(c.bFull, content.find(kHeapMarker) != std::string::npos);
    // A sanitizer runtime keeps a copy of the environment in its own memory, which the full
    // mode takes in with every other private writable mapping.
    if (!c.bFull || !kSanitized) {
      EXPECT_EQ(std::string::npos, content.find(kEnvMarker));
    }
  }
}

TEST_F(CrashDumpTest, OldDumpsBeyondTheCountAreDeletedOldestFirst) {
  struct Case {
    const char* pszLabel;
    std::vector<std::string> args;
    std::string folder;
    int iOld;
    int iSurvivors;  // the newest old dumps that remain
  };
  const std::string tmp = m_dir.Path();
  const std::vector<Case> kCases = {
      {"5 old, small default 3", {"null"}, "app/log", 5, 2},
      {"1 old, small default 3", {"null"}, "app/log", 1, 1},
      {"5 old, small count 0", {"null", "count=0:0"}, "app/log", 5, 0},
      {"5 old, small count 4", {"null", "count=0:4", "path=" + tmp + "/d"}, "d/log", 5, 3},
      {"2 old, full default 1", {"null", "full", "path=" + tmp + "/d"}, "d", 2, 0},
      {"2 old, full count 2", {"null", "full", "count=1:2", "path=" + tmp + "/d"}, "d", 2, 1},
      // The product folder keeps every dump.
      {"3 old, full without path",
       {"null", "full", "count=1:1", "env=HOME=", "env=XDG_DATA_HOME=" + tmp + "/d"},
       "d/Corvane/dump",
       3,
       3},
  };
  InstallChild("Client");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    fs::remove_all(m_dir.File("app/log"));
    fs::remove_all(m_dir.File("d"));
    const std::string folder = m_dir.File(c.folder);
    fs::create_directories(folder);
    // Oldest first; the oldest dump has a name that only contains ".dmp".
    const auto tBase = fs::file_time_type::clock::now() - std::chrono::hours(100);
    std::vector<std::string> old;
    for (int i = 0; i < c.iOld; ++i) {
      old.push_back(i == 0 ? "notes.dmp.txt"
                           : "Dump_Old_2020010100000" + std::to_string(i) + ".dmp");
      ASSERT_TRUE(testsupport::WriteFileText(folder + "/" + old.back(), "old"));
      fs::last_write_time(folder + "/" + old.back(), tBase + std::chrono::hours(i + 1));
    }
    // Never a dump, however old.
    ASSERT_TRUE(testsupport::WriteFileText(folder + "/readme.txt", "keep"));
    fs::last_write_time(folder + "/readme.txt", tBase);

    const CrashResult result = Crash(c.args);
    ASSERT_TRUE(result.bEnded);
    EXPECT_EQ(SIGSEGV, result.iSignal);
    std::vector<std::string> expected(old.end() - c.iSurvivors, old.end());
    expected.push_back("readme.txt");
    const std::vector<std::string> dumps = NewDumps(folder, "Client");
    ASSERT_EQ(1u, dumps.size());
    expected.push_back(dumps[0]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FileNames(folder));
  }
}

TEST_F(CrashDumpTest, ReplacingTheHandlerAfterInstallationChangesNothing) {
  const std::string folder = InstallChild("Client");
  const CrashResult result = Crash({"null", "guard"});
  ASSERT_TRUE(result.bEnded);
  EXPECT_EQ(SIGSEGV, result.iSignal) << "exit code " << result.iExitCode;
  EXPECT_EQ(1u, NewDumps(folder + "/log", "Client").size());
}

TEST_F(CrashDumpTest, EnvironmentTextNeverEntersTheDump) {
  // The child unsets or replaces the variable that holds the marker before it crashes: the
  // marker then lives on only in the environment block the process started with.
  struct Case {
    const char* pszLabel;
    std::vector<std::string> args;
    bool bFull;
  };
  const std::string tmp = m_dir.Path();
  const std::vector<Case> kCases = {
      {"small, unset", {"null", "env=BASE_DUMP_TEST_SECRET="}, false},
      {"small, replaced", {"null", "env=BASE_DUMP_TEST_SECRET=other"}, false},
      {"full, unset", {"null", "full", "path=" + tmp + "/d", "env=BASE_DUMP_TEST_SECRET="}, true},
      {"full, replaced",
       {"null", "full", "path=" + tmp + "/d", "env=BASE_DUMP_TEST_SECRET=other"},
       true},
      // The C library keeps every text setenv made on the heap, which the full mode writes.
      {"full, set and replaced",
       {"null", "full", "path=" + tmp + "/d", "setenv=BASE_SET", "env=BASE_SET=other"},
       true},
      {"full, set and unset",
       {"null", "full", "path=" + tmp + "/d", "setenv=BASE_SET", "env=BASE_SET="},
       true},
      {"full, put and replaced",
       {"null", "full", "path=" + tmp + "/d", "putenv=BASE_PUT", "env=BASE_PUT=other"},
       true},
  };
  InstallChild("Client");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    // A sanitizer runtime keeps a copy of the environment in its own memory, which the full
    // mode takes in with every other private writable mapping.
    if (c.bFull && kSanitized) continue;
    const std::string folder = m_dir.File(c.bFull ? "d" : "app/log");
    fs::remove_all(folder);
    const CrashResult result = Crash(c.args);
    ASSERT_TRUE(result.bEnded);
    EXPECT_EQ(SIGSEGV, result.iSignal);
    const std::vector<std::string> dumps = NewDumps(folder, "Client");
    ASSERT_EQ(1u, dumps.size());
    const std::string content = ReadBinary(folder + "/" + dumps[0]);
    EXPECT_EQ(c.bFull, content.find(kHeapMarker) != std::string::npos);
    EXPECT_EQ(std::string::npos, content.find(kEnvMarker));
    EXPECT_EQ(std::string::npos, content.find(kSetEnvMarker));
  }
}

TEST_F(CrashDumpTest, NameFollowsAZoneSetAfterTheHandlerWasInstalled) {
  InstallChild("Client");
  const std::string folder = m_dir.File("app/log");
  const std::time_t tBefore =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const CrashResult result = Crash({"null", "zone=Asia/Kolkata"}, {"TZ=Asia/Shanghai"});
  const std::time_t tAfter = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  ASSERT_TRUE(result.bEnded);
  const std::vector<std::string> dumps = NewDumps(folder, "Client");
  ASSERT_EQ(1u, dumps.size());
  // Kolkata keeps +05:30 all year.
  std::set<std::string> stamps;
  for (std::time_t t = tBefore; t <= tAfter; ++t) {
    const std::time_t local = t + 5 * 3600 + 30 * 60;
    std::tm fields{};
    gmtime_r(&local, &fields);
    char szStamp[15];
    std::strftime(szStamp, sizeof(szStamp), "%Y%m%d%H%M%S", &fields);
    stamps.insert(szStamp);
  }
  const std::string stamp = dumps[0].substr(dumps[0].size() - 18, 14);
  EXPECT_EQ(1u, stamps.count(stamp)) << dumps[0] << " is not in +05:30";
}

TEST_F(CrashDumpTest, DumpFileIsCreatedNewBesideFilesOfTheSameName) {
  // Files planted under every name the dump could get while the child runs: the dump takes a
  // name of its own and leaves them as they are.
  const std::string folder = InstallChild("Client") + "/log";
  fs::create_directories(folder);
  const std::time_t tNow = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::vector<std::string> planted;
  for (std::time_t t = tNow - 1; t <= tNow + 30; ++t) {
    planted.push_back("Dump_Client_" + Base::TimeUtil::TimeT2StrShortDatetime(t) + ".dmp");
    ASSERT_TRUE(testsupport::WriteFileText(folder + "/" + planted.back(), "planted"));
  }
  const CrashResult result = Crash({"null", "count=0:100"});
  ASSERT_TRUE(result.bEnded);
  EXPECT_EQ(SIGSEGV, result.iSignal);
  for (const std::string& name : planted) {
    EXPECT_TRUE(testsupport::ReadFileText(folder + "/" + name) == "planted") << name;
  }
  std::vector<std::string> fresh;
  for (const std::string& name : FileNames(folder)) {
    if (std::find(planted.begin(), planted.end(), name) == planted.end()) fresh.push_back(name);
  }
  ASSERT_EQ(1u, fresh.size());
  const std::string& dump = fresh[0];
  ASSERT_EQ(dump.size(), std::string("Dump_Client_20240101000000_1.dmp").size()) << dump;
  EXPECT_EQ("_1.dmp", dump.substr(dump.size() - 6));
  EXPECT_EQ(1u, result.stamps.count(dump.substr(12, 14))) << dump;
  EXPECT_EQ("MDMP", ReadBinary(folder + "/" + dump).substr(0, 4));
}

TEST_F(CrashDumpTest, FolderOthersMayChangeGetsNoDumpUnlessOnlyOwnersMayRemoveFiles) {
  // kSelf: the caller's own folder; another user's folder is made only by a caller that may
  // give a folder away (root), the other cases run for any caller. Root's folders count as the
  // caller's own: root may do anything anyway.
  constexpr uid_t kSelf = static_cast<uid_t>(-1);
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* pszLabel;
    fs::perms mode;
    uid_t iOwner;
    bool bDump;
  };
  using P = fs::perms;
  const fs::perms kOwnerAllOthersRead =
      P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  const Case kCases[] = {
      {"owner only", P::owner_all, kSelf, true},
      {"group of the caller may write", P::owner_all | P::group_all, kSelf, true},
      {"everybody may write", P::all, kSelf, false},
      {"everybody may write, sticky", P::all | P::sticky_bit, kSelf, true},
      // Its owner may put files in and take them out whatever the bits say.
      {"another user's, others may read", kOwnerAllOthersRead, kNobody, false},
      {"another user's, sticky", P::all | P::sticky_bit, kNobody, false},
  };
  InstallChild("Client");
  const std::string folder = m_dir.File("shared");
  int iRun = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    if (c.iOwner != kSelf && ::geteuid() != 0) continue;  // only root gives folders away
    ++iRun;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, c.mode);
    ASSERT_TRUE(testsupport::WriteFileText(folder + "/old.dmp", "old"));
    if (c.iOwner != kSelf) {
      ASSERT_EQ(0, ::chown(folder.c_str(), c.iOwner, c.iOwner));
    }
    const CrashResult result = Crash({"null", "full", "path=" + folder});
    ASSERT_TRUE(result.bEnded);
    EXPECT_EQ(SIGSEGV, result.iSignal);
    EXPECT_EQ(c.bDump ? 1u : 0u, NewDumps(folder, "Client").size());
    // Retention leaves a folder alone that gets no dump.
    EXPECT_EQ(!c.bDump, fs::exists(folder + "/old.dmp"));
  }
  if (iRun < static_cast<int>(std::size(kCases))) {
    GTEST_SKIP() << "another user's folders need a caller that may give folders away (root)";
  }
}

TEST_F(CrashDumpTest, SignalGoesOnToTheHandlerInstalledBeforeAfterTheDump) {
  struct Case {
    const char* pszAction;
    const char* pszPrevious;
    int iSignal;  // the child ends by this signal; 0: by the previous handler's exit
  };
  const Case kCases[] = {
      {"null", "exit", 0},          {"fpe", "exit", 0},
      {"trap", "exit", 0},          {"bus", "exit", 0},
      {"abort", "exit", 0},         {"throw", "exit", 0},
      {"null", "reraise", SIGSEGV}, {"abort", "reraise", SIGABRT},
  };
  const std::string folder = InstallChild("Client") + "/log";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pszAction) + " " + c.pszPrevious);
    fs::remove_all(folder);
    const CrashResult result = Crash({c.pszAction, std::string("prev=") + c.pszPrevious});
    ASSERT_TRUE(result.bEnded) << "the previous handler could not end the process";
    EXPECT_EQ(c.iSignal, result.iSignal);
    if (c.iSignal == 0) {
      EXPECT_EQ(kPreviousHandlerExitCode, result.iExitCode);
    }
    EXPECT_EQ(1u, NewDumps(folder, "Client").size());
  }
}

// lldb's output for all threads of a dump, or empty when lldb cannot run.
std::string LldbBacktraces(const std::string& dump, const std::string& outFile) {
  const std::string command = "timeout 60 lldb --no-lldbinit --batch --core '" + dump +
                              "' -o 'thread backtrace all' > '" + outFile + "' 2>&1";
  if (std::system(command.c_str()) != 0) return std::string();
  return testsupport::ReadFileText(outFile);
}

// The lines of the thread lldb selected (the crashing one), up to the next thread.
std::string SelectedThread(const std::string& output) {
  const size_t iStart = output.find("* thread #");
  if (iStart == std::string::npos) return std::string();
  const size_t iEnd = output.find("\n  thread #", iStart);
  return output.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
}

size_t CountThreads(const std::string& output) {
  size_t n = 0;
  for (size_t i = output.find("thread #"); i != std::string::npos;
       i = output.find("thread #", i + 1)) {
    ++n;
  }
  return n;
}

// The first frame line of each thread in lldb's output, the selected thread's first.
std::vector<std::string> TopFrames(const std::string& output) {
  std::vector<std::string> frames;
  for (size_t i = output.find("thread #"); i != std::string::npos;
       i = output.find("thread #", i + 1)) {
    const size_t iFrame = output.find("frame #0", i);
    if (iFrame == std::string::npos) break;
    const std::string line = output.substr(iFrame, output.find('\n', iFrame) - iFrame);
    const bool bSelected = i > 0 && output[i - 2] == '*';
    frames.insert(bSelected ? frames.begin() : frames.end(), line);
  }
  return frames;
}

TEST_F(CrashDumpTest, LldbShowsTheCrashingFunctionOnTheCrashingThread) {
  struct Case {
    const char* pszAction;
    int iSignal;
    const char* pszFunction;
    const char* pszStopReason;
    bool bSecondThread;  // the main thread waits for the crashing one
  };
  const Case kCases[] = {
      {"null", SIGSEGV, "BaseDumpTestCrashByNullWrite", "signal SIGSEGV", false},
      {"abort", SIGABRT, "BaseDumpTestCrashByAbort", "signal SIGABRT", false},
      {"throw", SIGABRT, "BaseDumpTestCrashByUncaughtThrow", "signal SIGABRT", false},
      {"thread", SIGSEGV, "BaseDumpTestCrashOnSecondThread", "signal SIGSEGV", true},
      // The handler runs on the alternate stack the new thread was given.
      {"overflow", SIGSEGV, "BaseDumpTestOverflowStack", "signal SIGSEGV", true},
  };
  const std::string folder = InstallChild("Client");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszAction);
    const std::vector<std::string> dumps = CrashWithDefaults(c.pszAction, c.iSignal);
    ASSERT_EQ(1u, dumps.size());
    const std::string output = LldbBacktraces(folder + "/log/" + dumps[0], m_dir.File("lldb.txt"));
    ASSERT_FALSE(output.empty()) << "lldb did not run (scripts/bootstrap installs it)";
    const std::string selected = SelectedThread(output);
    EXPECT_NE(std::string::npos, selected.find(c.pszStopReason)) << output;
    EXPECT_NE(std::string::npos, selected.find(c.pszFunction)) << output;
    if (c.bSecondThread) {
      // The main thread's own registers and stack: its backtrace reaches the child's main.
      EXPECT_LE(2u, CountThreads(output)) << output;  // a sanitizer may run a thread of its own
      const std::string others = output.substr(output.find("\n  thread #"));
      EXPECT_NE(std::string::npos, others.find("DumpCrashChildPeerMain")) << output;
    }
  }
}

TEST_F(CrashDumpTest, MainThreadStackOverflowKeepsTheCrashingThreadsStack) {
  const std::string folder = InstallChild("Client");
  const std::vector<std::string> dumps = CrashWithDefaults("mainoverflow", SIGSEGV);
  ASSERT_EQ(1u, dumps.size());
  const std::string path = folder + "/log/" + dumps[0];
  uint32_t iCrashedTid = 0;
  const std::vector<md::Thread> threads = DumpThreads(ReadBinary(path), &iCrashedTid);
  ASSERT_FALSE(threads.empty());
  EXPECT_EQ(iCrashedTid, threads[0].ThreadId);
  EXPECT_GT(threads[0].Stack.Memory.DataSize, 0u) << "the crashing thread's stack is missing";
  const std::string output = LldbBacktraces(path, m_dir.File("lldb.txt"));
  ASSERT_FALSE(output.empty()) << "lldb did not run (scripts/bootstrap installs it)";
  const std::string selected = SelectedThread(output);
  const size_t iFrame1 = selected.find("frame #1");
  ASSERT_NE(std::string::npos, iFrame1) << output;
  EXPECT_NE(std::string::npos, selected.find("BaseDumpTestOverflowStack", iFrame1)) << output;
}

TEST_F(CrashDumpTest, ThreadsCrashingAtOnceAreEachRecordedAtTheirOwnFault) {
  const std::string folder = InstallChild("Client");
  const std::vector<std::string> dumps = CrashWithDefaults("twocrash", SIGSEGV);
  ASSERT_EQ(1u, dumps.size());
  const std::string output = LldbBacktraces(folder + "/log/" + dumps[0], m_dir.File("lldb.txt"));
  ASSERT_FALSE(output.empty()) << "lldb did not run (scripts/bootstrap installs it)";
  const std::vector<std::string> frames = TopFrames(output);
  ASSERT_LE(2u, frames.size()) << output;
  EXPECT_NE(std::string::npos, frames[0].find("BaseDumpTestCrashFirstAtOnce")) << output;
  const bool bSecondAtItsFault =
      std::any_of(frames.begin() + 1, frames.end(), [](const std::string& frame) {
        return frame.find("BaseDumpTestCrashSecondAtOnce") != std::string::npos;
      });
  EXPECT_TRUE(bSecondAtItsFault) << output;
}

TEST_F(CrashDumpTest, CaptureLeavesTheHostsRealTimeSignalsAlone) {
  // The host has a handler on one real-time signal and waits for another; the dump still
  // holds the other threads' registers, asked for through a signal nobody uses.
  const std::string folder = InstallChild("Client");
  fs::remove_all(folder + "/log");
  const CrashResult result = Crash({"thread", "rthost"});
  ASSERT_TRUE(result.bEnded);
  ASSERT_NE(kHostSignalTakenExitCode, result.iExitCode) << "a signal of the host was taken";
  EXPECT_EQ(SIGSEGV, result.iSignal);
  const std::vector<std::string> dumps = NewDumps(folder + "/log", "Client");
  ASSERT_EQ(1u, dumps.size());
  const std::string output = LldbBacktraces(folder + "/log/" + dumps[0], m_dir.File("lldb.txt"));
  ASSERT_FALSE(output.empty()) << "lldb did not run (scripts/bootstrap installs it)";
  const size_t iOthers = output.find("\n  thread #");
  ASSERT_NE(std::string::npos, iOthers) << output;
  EXPECT_NE(std::string::npos, output.find("DumpCrashChildPeerMain", iOthers)) << output;
}

}  // namespace

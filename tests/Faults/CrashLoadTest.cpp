// A thread crashes while the others allocate, take locks, post to a loop and write a pipe line:
// every time the dump must be written whole and the crash handed on (the process ends by its
// fault) within the bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/DumpUtil.h"
#include "Base/MessageLoop.h"
#include "Base/PipeLine.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kCrashBound{10};

// Wine's dump writer takes seconds for a process whose threads keep working (5 to 9 s seen on
// an idle machine), so there the bound cannot be shown; a crash that never ends still counts as
// hung after a minute.
std::chrono::seconds Bound() {
  return testsupport::IsWine() ? std::chrono::seconds(60) : kCrashBound;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

class CBusyTask : public Base::CTask {
 public:
  bool Run() override {
    std::vector<int> work(64, 1);
    return work[3] == 1;
  }
};

class CDropListener : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string&) override {}
};

[[noreturn]] void CrashNow() {
  faults::WriteThroughNull();
  std::abort();
}

// args: dump folder, pipe name, seed, marker written right before the crash. The load runs
// until one thread crashes.
BASE_TEST_PEER(FaultCrashUnderLoad) {
  Base::DumpUtil::SetDumpPath(args.at(0).c_str());
  Base::DumpUtil::SetDumpNumber(false, 1000);
  // Under ThreadSanitizer a thread started after the handler is installed faults at its start
  // (the handler's thread start runs before the sanitizer has set the thread up), so there the
  // handler comes once every thread runs.
  if (!kThreadSanitizer) Base::DumpUtil::RunCrashHandler();
  std::mt19937_64 random(std::strtoull(args.at(2).c_str(), nullptr, 10));
  std::atomic<bool> bStop{false};
  std::mutex shared;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {  // allocators
    threads.emplace_back([&bStop] {
      while (!bStop) {
        std::unique_ptr<std::vector<char>> p(new std::vector<char>(static_cast<size_t>(4096)));
        std::string text(300, 'x');
        (void)p;
      }
    });
  }
  for (int i = 0; i < 3; ++i) {  // lock takers
    threads.emplace_back([&bStop, &shared] {
      while (!bStop) {
        std::lock_guard<std::mutex> lock(shared);
        std::this_thread::yield();
      }
    });
  }
  Base::CMessageLoopWorkThread loop;
  loop.Start();
  for (int i = 0; i < 2; ++i) {  // posters
    threads.emplace_back([&bStop, &loop] {
      while (!bStop) loop.PostTask(new CBusyTask);
    });
  }
  CDropListener listener;
  Base::CMessagePipeLine server(args.at(1), Base::CPipeLine::SERVER_SIDE, &listener);
  Base::CMessagePipeLine client(args.at(1), Base::CPipeLine::CLIENT_SIDE, nullptr);
  server.Connect();
  threads.emplace_back([&bStop, &client] {  // pipe writer
    while (!bStop && client.TransMessage(std::string(2000, 'm'))) {
    }
  });
  threads.emplace_back([&bStop, &server] {  // pipe reader
    while (!bStop) server.Read();
  });
  std::atomic<bool> bCrash{false};
  std::thread crasher([&bCrash] {
    while (!bCrash) std::this_thread::yield();
    CrashNow();
  });
  if (kThreadSanitizer) Base::DumpUtil::RunCrashHandler();
  std::this_thread::sleep_for(std::chrono::milliseconds(faults::Uniform(random, 5, 60)));
  // The bound counts from here: starting a process (under Wine above all) is no part of it.
  testsupport::WriteFileText(args.at(3), "1");
  bCrash = true;
  crasher.join();
  return 0;
}

}  // namespace

TEST(CrashLoadTest, CrashUnderLoadIsDumpedAndHandedOnInTime) {
  const std::string name = "crash-under-load";
  testsupport::CTempDir dir;
#if !defined(_WIN32)
  ::setenv("BASE_PIPE_DIR", dir.Path().c_str(), 1);
#endif
  faults::CBudget budget(testsupport::kWindows ? 3 : 10);
  std::mt19937_64 random = faults::MakeRandom(name);
  faults::CFigures f;
  uint64_t iLongest = 0;
  while (budget.More(f.iCycles)) {
    const std::string dumps = dir.File("dumps-" + std::to_string(f.iCycles));
    const std::string pipe = "\\\\.\\pipe\\base-faults-crash-" + std::to_string(random());
    testsupport::CChildProcess child;
    const std::string marker = dumps + "-crashing";
    ASSERT_TRUE(testsupport::StartPeer(child, "FaultCrashUnderLoad",
                                       {dumps, pipe, std::to_string(random()), marker},
                                       faults::CrashingChildEnvironment()));
    ++f.iCycles;
    ++f.iFaults;
    faults::WaitFor([&] { return child.Wait(0) || testsupport::ReadFileText(marker) == "1"; },
                    std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    if (!child.Wait(static_cast<int>(std::chrono::milliseconds(Bound()).count()))) {
      ++f.iHung;
      child.Kill();
      continue;
    }
    iLongest = std::max<uint64_t>(
        iLongest, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()));
    // Handed on: the process ended by its fault (Linux: 128 + SIGSEGV; Windows: the exception
    // code as the exit code).
    const bool bByFault = testsupport::kWindows ? child.ExitCode() != 0 : child.ExitCode() == 139;
    size_t nWhole = 0;
    size_t nOther = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dumps + "/log", ec)) {
      const std::string content = testsupport::ReadFileText(entry.path().string());
      if (content.size() > 1024 && content.compare(0, 4, "MDMP") == 0) {
        ++nWhole;
      } else {
        ++nOther;
      }
    }
    if (!bByFault || nWhole != 1) ++f.iLost;
    if (nOther != 0) ++f.iLeaked;
    fs::remove_all(dumps, ec);
  }
  faults::PrintFigures(name, f,
                       "longest crash to end " + std::to_string(iLongest) + " ms" +
                           (testsupport::IsWine() ? " (under Wine hung means past 60 s)" : ""));
  faults::ExpectClean(f);
}

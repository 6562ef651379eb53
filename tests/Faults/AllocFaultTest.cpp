// Public operations of the families that allocate, each run again and again with its N-th
// allocation failing (N = 1, 2, ... until the operation no longer reaches an N-th allocation).
// Every run must end in success, a failure the operation reports, or std::bad_alloc reaching
// the caller; it must keep no memory or descriptor, and leave nothing half changed: the
// settings still read, the loop still runs, a pipe of the same name still works. The whole
// table runs twice: with the log off, and with every log line written, since building a line
// allocates too.
//
// The failing allocation comes from this program's own operator new, which the shared library
// takes too (Linux resolves its calls to the program's definition). On Windows the DLL keeps its
// runtime's operator new, so the scenario does not run there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include "Base/Base64.h"
#include "Base/Log.h"
#include "Base/MessageLoop.h"
#include "Base/PipeLine.h"
#include "Base/StringUtil.h"
#include "Base/TimeUtil.h"
#include "Base/VpConfig.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/Platform.h"
#include "tests/support/ReturnsOnItsOwn.h"
#include "tests/support/TempDir.h"

namespace {

// The calling thread's countdown to the failing allocation (0: none armed), whether it came,
// and the thread's allocations less its frees while counting.
thread_local long t_iCountdown = 0;
thread_local bool t_bFailed = false;
thread_local bool t_bCounting = false;
thread_local long t_iNet = 0;
// For an operation whose memory moves between threads (a thread it starts frees what it was
// given): every thread's allocations less its frees, counted while set.
std::atomic<bool> g_bCountAll{false};
std::atomic<long> g_iNetAll{0};

void Count(long iDelta) {
  if (g_bCountAll.load(std::memory_order_relaxed)) {
    g_iNetAll.fetch_add(iDelta, std::memory_order_relaxed);
  } else if (t_bCounting) {
    t_iNet += iDelta;
  }
}

// The same for the allocations of every thread together, for operations whose work is done on
// threads they start.
std::atomic<long> g_iCountdownAll{0};
std::atomic<bool> g_bFailedAll{false};

bool FailNow() {
  if (t_iCountdown <= 0) {
    if (g_iCountdownAll.load(std::memory_order_relaxed) <= 0) return false;
    if (g_iCountdownAll.fetch_sub(1) != 1) return false;
    g_bFailedAll = true;
    return true;
  }
  if (--t_iCountdown > 0) return false;
  t_bFailed = true;
  return true;
}

}  // namespace

// Without a sanitizer (which brings its own) the C heap is replaced too, so the library's
// malloc calls fail in turn with its operator new calls; the C library's own allocator serves.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define BASE_FAULTS_REPLACES_MALLOC 1
namespace {

// The C library's own blocks (the zone name tzset keeps, a directory stream's buffer) are its
// business, not the caller's: only what other code asks for counts. A stream the caller does not
// close still shows, as its descriptor.
bool Counting() { return t_bCounting || g_bCountAll.load(std::memory_order_relaxed); }

bool CountsFor(const void* pCaller) {
  if (!Counting()) return false;
  Dl_info info;
  return ::dladdr(pCaller, &info) == 0 || info.dli_fname == nullptr ||
         std::strstr(info.dli_fname, "/libc.so") == nullptr;
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t iSize) {
  if (FailNow()) return nullptr;
  void* p = __libc_malloc(iSize);
  if (p != nullptr && CountsFor(__builtin_return_address(0))) Count(1);
  return p;
}
void* calloc(std::size_t nCount, std::size_t iSize) {
  if (FailNow()) return nullptr;
  void* p = __libc_calloc(nCount, iSize);
  if (p != nullptr && CountsFor(__builtin_return_address(0))) Count(1);
  return p;
}
void* realloc(void* pOld, std::size_t iSize) {
  if (iSize != 0 && FailNow()) return nullptr;
  void* p = __libc_realloc(pOld, iSize);
  if (pOld == nullptr && p != nullptr && CountsFor(__builtin_return_address(0))) Count(1);
  if (pOld != nullptr && iSize == 0 && CountsFor(__builtin_return_address(0))) Count(-1);
  return p;
}
void free(void* p) {
  if (p != nullptr && CountsFor(__builtin_return_address(0))) Count(-1);
  __libc_free(p);
}
}
#endif

namespace {

// Memory for operator new: straight from the C library's allocator where malloc is replaced
// (which has counted the countdown already), else from malloc.
void* Allocate(std::size_t iSize) {
#if defined(BASE_FAULTS_REPLACES_MALLOC)
  void* p = __libc_malloc(iSize == 0 ? 1 : iSize);
#else
  void* p = std::malloc(iSize == 0 ? 1 : iSize);
#endif
  if (p != nullptr) Count(1);
  return p;
}

// Kept out of line: inlined into operator delete, the compiler would take the free of what
// operator new returned for a mismatch.
__attribute__((noinline)) void Free(void* p) {
  if (p == nullptr) return;
  Count(-1);
#if defined(BASE_FAULTS_REPLACES_MALLOC)
  __libc_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

// The program's operator new and delete, with the countdown in front.
void* operator new(std::size_t iSize) {
  if (FailNow()) throw std::bad_alloc();
  void* p = Allocate(iSize);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t iSize) { return ::operator new(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (FailNow()) return nullptr;
  return Allocate(iSize);
}
void* operator new[](std::size_t iSize, const std::nothrow_t& tag) noexcept {
  return ::operator new(iSize, tag);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

namespace fs = std::filesystem;

enum class Outcome { kSucceeded, kFailed, kBadAlloc, kOther };

// One operation: prepare sets the stage, body runs with the N-th allocation failing and says
// whether it succeeded (its result), check runs afterwards and says whether the state is sound.
// Only body's allocations may fail.
struct COperation {
  std::string name;
  std::function<void()> prepare;
  std::function<bool()> body;
  std::function<bool()> check;
  // Memory of the operation is taken or given back on threads it starts: counted process-wide.
  bool bThreads = false;
  // The N-th allocation of any thread fails, not only of the calling one.
  bool bEveryThread = false;
};

struct CAllocFigures {
  faults::CFigures f;
  uint64_t iSucceeded = 0;
  uint64_t iReported = 0;
  uint64_t iBadAlloc = 0;
  std::string bad;    // the operations that broke a rule, and how
  std::string reach;  // the allocations each operation made
};

void Note(CAllocFigures& figures, const std::string& what) {
  if (figures.bad.size() < 400) figures.bad += (figures.bad.empty() ? "" : ", ") + what;
}

// Runs op with its N-th allocation failing for N = 1, 2, ... until a run reaches no N-th
// allocation. A run may take its outcome from an exception other than std::bad_alloc only as
// a rule broken.
void Exercise(const COperation& op, CAllocFigures& figures, const faults::CBudget& budget) {
  // First use: what the library keeps for good (caches, statics) is made here.
  if (op.prepare) op.prepare();
  op.body();
  for (long n = 1; n < 100000 && budget.More(0); ++n) {
    if (op.prepare) op.prepare();
    const long iHandles = faults::OpenHandleCount();
    Outcome eOutcome = Outcome::kSucceeded;
    t_bFailed = false;
    t_iNet = 0;
    g_iNetAll = 0;
    t_bCounting = true;
    g_bCountAll = op.bThreads;
    g_bFailedAll = false;
    if (op.bEveryThread) {
      g_iCountdownAll = n;
    } else {
      t_iCountdown = n;
    }
    try {
      eOutcome = op.body() ? Outcome::kSucceeded : Outcome::kFailed;
    } catch (const std::bad_alloc&) {
      eOutcome = Outcome::kBadAlloc;
    } catch (...) {
      eOutcome = Outcome::kOther;
    }
    t_iCountdown = 0;
    g_iCountdownAll = 0;
    t_bCounting = false;
    g_bCountAll = false;
    const long iNet = op.bThreads ? g_iNetAll.load() : t_iNet;
    const bool bFailed = t_bFailed || g_bFailedAll;
    ++figures.f.iCycles;
    if (bFailed) ++figures.f.iFaults;
    if (iNet > 0 || faults::OpenHandleCount() > iHandles) {
      ++figures.f.iLeaked;
      Note(figures, op.name + " keeps memory or a handle at N=" + std::to_string(n));
    }
    if (eOutcome == Outcome::kOther) {
      ++figures.f.iLost;
      Note(figures, op.name + " threw something else at N=" + std::to_string(n));
    }
    bool bSound = false;
    if (!testsupport::ReturnsOnItsOwn([&] { bSound = op.check(); })) {
      ++figures.f.iHung;
      Note(figures, op.name + " left a lock held at N=" + std::to_string(n));
      return;
    }
    if (!bSound) {
      ++figures.f.iLost;
      Note(figures, op.name + " left its state half changed at N=" + std::to_string(n));
    }
    if (eOutcome == Outcome::kSucceeded) ++figures.iSucceeded;
    if (eOutcome == Outcome::kFailed) ++figures.iReported;
    if (eOutcome == Outcome::kBadAlloc) ++figures.iBadAlloc;
    if (!bFailed) {  // the operation ran to its end without an N-th allocation
      figures.reach += (figures.reach.empty() ? "" : ", ") + op.name + " " + std::to_string(n - 1);
      return;
    }
  }
}

// ---- The operations ---------------------------------------------------------------------------

class CCountedTask : public Base::CTask {
 public:
  static std::atomic<long> s_iLive;
  static std::atomic<long> s_iRuns;
  CCountedTask() { ++s_iLive; }
  ~CCountedTask() override { --s_iLive; }
  bool Run() override {
    ++s_iRuns;
    return true;
  }
};
std::atomic<long> CCountedTask::s_iLive{0};
std::atomic<long> CCountedTask::s_iRuns{0};

// A delayed task that runs in one pass and is then done; counted with the ordinary tasks.
class CCountedDelayTask : public Base::CDelayTask {
 public:
  CCountedDelayTask() { ++CCountedTask::s_iLive; }
  ~CCountedDelayTask() override { --CCountedTask::s_iLive; }
  bool Run() override {
    ++CCountedTask::s_iRuns;
    m_bStillDelay = false;
    return true;
  }
};

// A loop that starts, takes a few tasks and a quit, and runs them; whatever throws, the loop is
// stopped and drained again afterwards.
bool LoopRound(Base::CMessageLoopMainThread& loop, bool bAllKinds = false) {
  struct CDrain {
    Base::CMessageLoopMainThread& loop;
    ~CDrain() {
      const long iCountdown = t_iCountdown;
      t_iCountdown = 0;
      loop.Stop();
      loop.Run();
      t_iCountdown = iCountdown;
    }
  };
  if (!loop.Start()) return false;
  CDrain drain{loop};
  bool bPosted = true;
  for (int i = 0; i < 3; ++i) bPosted = loop.PostTask(new CCountedTask) && bPosted;
  if (bAllKinds) {
    bPosted = loop.PostPriorityTask(new CCountedTask) && bPosted;
    bPosted = loop.PostDelayTask(new CCountedDelayTask) && bPosted;
  }
  loop.Quit();
  loop.Run();
  return bPosted;
}

// What a stream client's receive thread brought, read by the test's thread.
class CStreamKeep : public Base::CStreamPipeLine::CListener {
 public:
  // The listener's own memory is made here: only the library's allocations are to fail.
  CStreamKeep() { m_got.reserve(4096); }
  void OnReceiveStream(int, const char* data, size_t length) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (data != nullptr) m_got.append(data, length);
  }
  std::string Got() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_got;
  }

 private:
  std::mutex m_mutex;
  std::string m_got;
};

// A stream pipe line made on both sides, one block sent and received. Only this thread's
// allocations fail; the client's receive thread is made here but allocates on its own.
bool StreamRound(const std::string& name, const std::string& bytes) {
  CStreamKeep keep;
  Base::CStreamPipeLine server(name, Base::CPipeLine::SERVER_SIDE, nullptr);
  if (!server.IsConnect()) return false;
  Base::CStreamPipeLine client(name, Base::CPipeLine::CLIENT_SIDE, &keep);
  if (!client.IsConnect() || !server.Connect()) return false;
  if (!server.TransStream(1, bytes.data(), bytes.size())) return false;
  const bool bWhole =
      faults::WaitFor([&] { return keep.Got().size() >= bytes.size(); }, std::chrono::seconds(5));
  client.Close();
  return bWhole && keep.Got() == bytes;
}

std::vector<COperation> Operations(const testsupport::CTempDir& dir) {
  const std::string settings = dir.File("settings");
  const std::string fresh = dir.File("fresh");
  fs::create_directories(settings);
  CVpConfig::ReadConfigFile(settings);
  const std::string file = settings + "/Config_vp.xml";
  const std::string text =
      "Gr\xc3\xbc\xc3\x9f"
      "e, \xe4\xb8\xad\xe6\x96\x87 " +
      std::string(300, 'x');
  const std::wstring wide = Base::UTF8ToWide(text);
  const std::string pipeName = "\\\\.\\pipe\\base-faults-alloc-" + std::to_string(std::rand());
  static Base::CMessageLoopMainThread loop;
  static std::string lastFile;

  std::vector<COperation> ops;
  ops.push_back({"settings read", nullptr,
                 [=] {
                   CVpConfig::ReadConfigFile(settings);
                   return true;
                 },
                 [=] {
                   CVpConfig::ReadConfigFile(settings);
                   return CVpConfig::m_iIsOpenDrawCallbak == 1 &&
                          CVpConfig::m_cWriteStreamOrLogPath.find("videoplay") != std::string::npos;
                 }});
  // A file that changes before every read, so that each read parses it anew.
  static int s_iLever = 0;
  ops.push_back({"settings read, changed file",
                 [=] {
                   s_iLever = s_iLever % 3 + 1;
                   std::string bytes = testsupport::ReadFileText(file);
                   const size_t iValue = bytes.find("ERCLever = \"") + 12;
                   bytes.replace(iValue, bytes.find('"', iValue) - iValue,
                                 std::to_string(s_iLever));
                   testsupport::WriteFileText(file, bytes);
                 },
                 [=] {
                   CVpConfig::ReadConfigFile(settings);
                   return CVpConfig::m_iERCLever == s_iLever;
                 },
                 [=] {
                   CVpConfig::ReadConfigFile(settings);
                   return CVpConfig::m_iERCLever == s_iLever;
                 }});
  ops.push_back({"settings default file",
                 [=] {
                   std::error_code ec;
                   fs::remove_all(fresh, ec);
                   fs::create_directories(fresh);
                   CVpConfig::m_iIsOpenDrawCallbak = 0;
                 },
                 [=] {
                   CVpConfig::ReadConfigFile(fresh);
                   return CVpConfig::m_iIsOpenDrawCallbak == 1;
                 },
                 [=] {
                   const std::string bytes = testsupport::ReadFileText(fresh + "/Config_vp.xml");
                   if (!bytes.empty() && bytes.find("</config>") == std::string::npos) return false;
                   CVpConfig::m_iIsOpenDrawCallbak = 0;
                   CVpConfig::ReadConfigFile(fresh);
                   return CVpConfig::m_iIsOpenDrawCallbak == 1 &&
                          fs::directory_iterator(fresh) != fs::directory_iterator() &&
                          std::distance(fs::directory_iterator(fresh), fs::directory_iterator()) ==
                              1;
                 }});
  ops.push_back(
      {"settings save",
       [=] {
         CVpConfig::ReadConfigFile(settings);
         lastFile = testsupport::ReadFileText(file);
       },
       [=] {
         CVpConfig::UpdateQualityAnalysTime(CVpConfig::m_qualityAnalys_cycleTime % 50 + 1, 1);
         return true;
       },
       [=] {
         const std::string bytes = testsupport::ReadFileText(file);
         if (bytes.find("</config>") == std::string::npos) return false;
         CVpConfig::ReadConfigFile(settings);
         return std::distance(fs::directory_iterator(settings), fs::directory_iterator()) == 1 &&
                CVpConfig::GetCycle_time() > 0;
       }});
  ops.push_back({"conversions", nullptr,
                 [=] {
                   std::string utf8;
                   std::wstring back;
                   return Base::WideToUTF8(wide.c_str(), wide.size(), &utf8) && utf8 == text &&
                          Base::UTF8ToWide(text.c_str(), text.size(), &back) && back == wide &&
                          Base::LocalToUTF8(text) == text &&
                          Base::StringUtil::str_fmt("%s-%d", "a", 5) == "a-5";
                 },
                 [] { return true; }});
  ops.push_back({"base64", nullptr,
                 [=] {
                   std::string encoded;
                   std::string decoded;
                   if (!Base::Base64Encode(encoded, text) ||
                       !Base::Base64Decode(decoded, encoded) || decoded != text) {
                     return false;
                   }
                   char* pText = nullptr;
                   const int iLength =
                       Base::base64_encode(text.data(), static_cast<int>(text.size()), &pText);
                   const bool bOk = iLength > 0 && pText != nullptr && encoded == pText;
                   Base::FreeEncoder(pText);
                   return bOk;
                 },
                 [] { return true; }});
  ops.push_back({"time formatting", nullptr,
                 [] {
                   const std::string a = Base::TimeUtil::TimeT2StrDatetime(1700000000);
                   const std::string b = Base::TimeUtil::TimeT2LocalTimeStrISO(1700000000);
                   return a.size() == 19 && !b.empty() &&
                          Base::TimeUtil::ISODatetime2TimeT(b) == 1700000000;
                 },
                 [] { return true; }});
  ops.push_back({"pipe line create, send, receive", nullptr,
                 [=] {
                   struct CKeep : Base::CMessagePipeLine::CListener {
                     std::string got;
                     void OnReceiveMessage(const std::string& m) override { got = m; }
                   } listener;
                   Base::CMessagePipeLine server(pipeName, Base::CPipeLine::SERVER_SIDE, &listener);
                   Base::CMessagePipeLine client(pipeName, Base::CPipeLine::CLIENT_SIDE, nullptr);
                   if (!server.Connect() || !client.TransMessage(text)) return false;
                   server.Read();
                   return listener.got == text;
                 },
                 [=] {
                   struct CKeep : Base::CMessagePipeLine::CListener {
                     std::string got;
                     void OnReceiveMessage(const std::string& m) override { got = m; }
                   } listener;
                   Base::CMessagePipeLine server(pipeName, Base::CPipeLine::SERVER_SIDE, &listener);
                   Base::CMessagePipeLine client(pipeName, Base::CPipeLine::CLIENT_SIDE, nullptr);
                   if (!server.Connect() || !client.TransMessage("after")) return false;
                   server.Read();
                   return listener.got == "after";
                 }});
  ops.push_back({"loop post and run", nullptr, [] { return LoopRound(loop); },
                 [] {
                   const long iRuns = CCountedTask::s_iRuns.load();
                   return CCountedTask::s_iLive.load() == 0 && LoopRound(loop) &&
                          CCountedTask::s_iRuns.load() == iRuns + 3 &&
                          CCountedTask::s_iLive.load() == 0;
                 }});
  // Priority and delayed posts; the delayed task may be drained unrun by the quit.
  ops.push_back({"loop priority and delayed posts", nullptr, [] { return LoopRound(loop, true); },
                 [] {
                   const long iRuns = CCountedTask::s_iRuns.load();
                   return CCountedTask::s_iLive.load() == 0 && LoopRound(loop) &&
                          CCountedTask::s_iRuns.load() == iRuns + 3 &&
                          CCountedTask::s_iLive.load() == 0;
                 }});
  // A worker loop's Start(), made to fail on the calling thread (the thread it starts allocates
  // on its own). Whatever it ends in, the loop starts afterwards and runs what is posted. The
  // started thread is quit before the count ends, so what it took is given back.
  static Base::CMessageLoopWorkThread worker;
  ops.push_back({"worker loop start", [] { worker.Quit(); },
                 [] {
                   if (!worker.Start()) return false;
                   const long iCountdown = t_iCountdown;
                   t_iCountdown = 0;
                   worker.Quit();
                   t_iCountdown = iCountdown;
                   return true;
                 },
                 [] {
                   const long iRuns = CCountedTask::s_iRuns.load();
                   // A post that the failed start let through would be run here, not refused.
                   if (worker.PostTask(new CCountedTask)) return false;
                   if (!worker.Start()) return false;
                   for (int i = 0; i < 3; ++i) {
                     if (!worker.PostTask(new CCountedTask)) return false;
                   }
                   worker.Quit();
                   return CCountedTask::s_iRuns.load() == iRuns + 3 &&
                          CCountedTask::s_iLive.load() == 0;
                 },
                 true});
  // A thread's first task: the task memory sets up its per-thread part then, which must fail
  // as the allocation does, not end the process.
  // The task memory keeps freed blocks for other threads; some are made beforehand, so that a
  // block the run takes and gives back is not counted as kept.
  ops.push_back({"first task of a new thread, every thread's allocations",
                 [] {
                   loop.Start();
                   std::thread([] {
                     std::vector<CCountedTask*> tasks;
                     for (int i = 0; i < 256; ++i) tasks.push_back(new CCountedTask);
                     for (CCountedTask* pTask : tasks) delete pTask;
                   }).join();
                 },
                 [] {
                   bool bPosted = false;
                   bool bBadAlloc = false;
                   std::thread poster([&] {
                     try {
                       bPosted = loop.PostTask(new CCountedTask);
                     } catch (const std::bad_alloc&) {
                       bBadAlloc = true;
                     }
                   });
                   poster.join();
                   const long iCountdown = g_iCountdownAll.exchange(0);
                   loop.Quit();
                   loop.Run();
                   g_iCountdownAll = iCountdown;
                   if (bBadAlloc) throw std::bad_alloc();
                   return bPosted;
                 },
                 [] {
                   const long iRuns = CCountedTask::s_iRuns.load();
                   return CCountedTask::s_iLive.load() == 0 && LoopRound(loop) &&
                          CCountedTask::s_iRuns.load() == iRuns + 3 &&
                          CCountedTask::s_iLive.load() == 0;
                 },
                 true, true});
  ops.push_back({"stream pipe line create, send, receive", nullptr,
                 [=] { return StreamRound(pipeName + "-stream", text); },
                 [=] { return StreamRound(pipeName + "-stream", "after"); }, true});
  ops.push_back({"stream pipe line, every thread's allocations", nullptr,
                 [=] { return StreamRound(pipeName + "-stream", text); },
                 [=] { return StreamRound(pipeName + "-stream", "after"); }, true, true});
  return ops;
}

}  // namespace

TEST(AllocFaultTest, EveryAllocationOfAnOperationMayFail) {
  const std::string name = "alloc-fail";
  if (testsupport::kWindows) {
    faults::PrintSkipped(name, "the DLL keeps its runtime's operator new");
    GTEST_SKIP();
  }
  testsupport::CTempDir dir;
#if !defined(_WIN32)
  ::setenv("BASE_PIPE_DIR", dir.Path().c_str(), 1);
#endif
  faults::CBudget budget(0);
  CAllocFigures figures;
  for (const COperation& op : Operations(dir)) Exercise(op, figures, budget);
  // Log lines allocate too, in destructors and on the library's own threads among other places:
  // the same again with every line written.
  kolog::SetLevel(kolog::kTrace);
  if (!kolog::SetLogFile(dir.File("log").c_str())) ADD_FAILURE() << "no log file";
  for (COperation& op : Operations(dir)) {
    op.name += " (logged)";
    Exercise(op, figures, budget);
  }
  kolog::SetLogFile(nullptr);
  kolog::SetLevel(kolog::kOff);
  faults::PrintFigures(name, figures.f,
                       "succeeded " + std::to_string(figures.iSucceeded) + ", failure reported " +
                           std::to_string(figures.iReported) + ", bad_alloc to the caller " +
                           std::to_string(figures.iBadAlloc) + "; allocations failed in turn: " +
                           figures.reach + (figures.bad.empty() ? "" : ", broken: " + figures.bad));
  faults::ExpectClean(figures.f);
}

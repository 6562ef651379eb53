#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Base/Log.h"
#include "Base/LoopHealth.h"
#include "Base/MessageLoop.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"
#include "tools/basetool/JsonReader.h"

namespace {

constexpr int kSlowMs = 40;

// Sets an environment variable for the length of a scope.
class CEnvScope {
 public:
  CEnvScope(const char* pszName, const char* pszValue) : m_strName(pszName) {
    if (const char* pszOld = std::getenv(pszName)) m_old = pszOld;
    setenv(pszName, pszValue, 1);
  }
  ~CEnvScope() {
    if (m_old) {
      setenv(m_strName.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_strName.c_str());
    }
  }
  CEnvScope(const CEnvScope&) = delete;
  CEnvScope& operator=(const CEnvScope&) = delete;

 private:
  std::string m_strName;
  std::optional<std::string> m_old;
};

// The lines a host sink receives, for the length of a scope.
class CLogCapture {
 public:
  CLogCapture() { kolog::SetSink(&Sink, this); }
  ~CLogCapture() { kolog::SetSink(nullptr, nullptr); }
  CLogCapture(const CLogCapture&) = delete;
  CLogCapture& operator=(const CLogCapture&) = delete;

  // "level|module|message" of each line from the module.
  std::vector<std::string> Lines(const std::string& module) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> lines;
    for (const auto& line : m_lines) {
      if (line.find("|" + module + "|") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

 private:
  static void Sink(int iLevel, const char* pszModule, const char* pszMessage, void* pUser) {
    auto* pThis = static_cast<CLogCapture*>(pUser);
    std::lock_guard<std::mutex> guard(pThis->m_mutex);
    pThis->m_lines.push_back(std::to_string(iLevel) + "|" + pszModule + "|" + pszMessage);
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class CCountTask : public Base::CTask {
 public:
  explicit CCountTask(std::atomic<int>* pRan) : m_pRan(pRan) {}
  bool Run() override {
    ++*m_pRan;
    return true;
  }

 private:
  std::atomic<int>* m_pRan;
};

class CSlowSleepTask : public Base::CTask {
 public:
  explicit CSlowSleepTask(int iMs, std::atomic<bool>* pDone = nullptr)
      : m_iMs(iMs), m_pDone(pDone) {}
  bool Run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_iMs));
    if (m_pDone != nullptr) m_pDone->store(true);
    return true;
  }

 private:
  int m_iMs;
  std::atomic<bool>* m_pDone;
};

// Stays delayed for its first runs, then quits its loop.
class CDelayedThenQuit : public Base::CDelayTask {
 public:
  CDelayedThenQuit(Base::CMessageLoopBase* pLoop, int iRuns) : m_pLoop(pLoop), m_iRunsLeft(iRuns) {}
  bool Run() override {
    if (--m_iRunsLeft == 0) {
      m_bStillDelay = false;
      m_pLoop->Quit();
    }
    return true;
  }

 private:
  Base::CMessageLoopBase* m_pLoop;
  int m_iRunsLeft;
};

Base::SLoopCounters CountersOf(const Base::CMessageLoopBase& loop) {
  Base::SLoopCounters counters;
  EXPECT_TRUE(Base::GetLoopCounters(&loop, &counters));
  return counters;
}

// One batch of iTasks counting tasks and the quit task behind them, run on this thread.
void RunOneBatch(Base::CMessageLoopMainThread& loop, int iTasks, std::atomic<int>* pRan) {
  loop.Start();
  for (int i = 0; i < iTasks; ++i) ASSERT_TRUE(loop.PostTask(new CCountTask(pRan)));
  loop.Quit();
  loop.Run();
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&part](const auto& line) {
    return line.find(part) != std::string::npos;
  }));
}

}  // namespace

TEST(LoopHealthTest, BacklogCountsFollowTheBatchRuleExactly) {
  // (batch posted, then the quit task) -> deleted unrun, run (the quit task included)
  struct SCase {
    int iPosted;
    uint64_t iDropped;
  };
  for (const SCase& c : {SCase{199, 0}, SCase{200, 1}, SCase{250, 51}, SCase{1000, 801}}) {
    Base::CMessageLoopMainThread loop;
    std::atomic<int> iRan{0};
    RunOneBatch(loop, c.iPosted, &iRan);
    const Base::SLoopCounters counters = CountersOf(loop);
    EXPECT_EQ(c.iDropped, counters.iDroppedByBacklog) << c.iPosted;
    EXPECT_EQ(static_cast<uint64_t>(iRan.load()) + 1, counters.iTasksRun) << c.iPosted;
    EXPECT_EQ(static_cast<uint64_t>(c.iPosted) + 1, counters.iLargestBatch) << c.iPosted;
    EXPECT_EQ(counters.iTasksRun + counters.iDroppedByBacklog, counters.iLargestBatch);
    EXPECT_EQ(0u, counters.iDroppedAtStop);
    EXPECT_EQ(0u, counters.iLongestTaskUs) << "nothing asked for timing";
  }
}

TEST(LoopHealthTest, PriorityDelayedAndStopCounts) {
  Base::CMessageLoopMainThread loop;
  loop.Start();
  std::atomic<int> iRan{0};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.PostPriorityTask(new CCountTask(&iRan)));
  ASSERT_TRUE(loop.PostDelayTask(new CDelayedThenQuit(&loop, 3)));
  loop.Run();
  Base::SLoopCounters counters = CountersOf(loop);
  EXPECT_EQ(3u, counters.iPriorityTasksRun);
  EXPECT_EQ(3u, counters.iDelayedRuns);
  EXPECT_EQ(2u, counters.iDelayedSentBack);
  EXPECT_EQ(1u, counters.iTasksRun) << "the quit task";
  EXPECT_EQ(0u, counters.iDroppedAtStop);

  // Stopped before it runs: every queued task is deleted unrun, and the counts add up.
  loop.Start();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(loop.PostTask(new CCountTask(&iRan)));
  ASSERT_TRUE(loop.PostPriorityTask(new CCountTask(&iRan)));
  ASSERT_TRUE(loop.PostDelayTask(new CDelayedThenQuit(&loop, 1)));
  loop.Stop();
  loop.Run();
  counters = CountersOf(loop);
  EXPECT_EQ(12u, counters.iDroppedAtStop);
  EXPECT_EQ(3u, counters.iPriorityTasksRun);
  EXPECT_EQ(3, iRan.load());
}

TEST(LoopHealthTest, NullArgumentsAreRefused) {
  Base::CMessageLoopMainThread loop;
  Base::SLoopCounters counters;
  counters.iTasksRun = 7;
  EXPECT_FALSE(Base::GetLoopCounters(nullptr, &counters));
  EXPECT_FALSE(Base::GetLoopCounters(&loop, nullptr));
  EXPECT_EQ(7u, counters.iTasksRun);
}

TEST(LoopHealthTest, SlowTasksAndDropsAreReportedOnlyWhenAsked) {
  for (const bool bAsked : {false, true}) {
    SCOPED_TRACE(bAsked ? "BASE_SLOW_TASK_MS set" : "BASE_SLOW_TASK_MS unset");
    // A trace times every task too; the variable may be set by whoever runs the suite.
    CEnvScope noTrace("BASE_TRACE_FILE", "");
    std::optional<CEnvScope> slow;
    if (bAsked) slow.emplace("BASE_SLOW_TASK_MS", std::to_string(kSlowMs / 2).c_str());
    CLogCapture log;
    Base::CMessageLoopMainThread loop;
    std::atomic<int> iRan{0};
    loop.Start();
    ASSERT_TRUE(loop.PostTask(new CSlowSleepTask(kSlowMs)));
    loop.Quit();
    loop.Run();
    RunOneBatch(loop, 250, &iRan);
    const std::vector<std::string> lines = log.Lines("LoopHealth");
    const Base::SLoopCounters counters = CountersOf(loop);
    EXPECT_EQ(51u, counters.iDroppedByBacklog);
    if (!bAsked) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      EXPECT_EQ(0u, counters.iLongestTaskUs);
      continue;
    }
    const std::string loopName = "on thread " + std::to_string(loop.GetRunThreadID()) + ":";
    ASSERT_EQ(2u, lines.size()) << "one slow task, one batch with drops; fast tasks say nothing";
    EXPECT_EQ(0u, lines[0].rfind("3|LoopHealth|slow task " + loopName, 0)) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("CSlowSleepTask ran ")) << lines[0];
    EXPECT_EQ(0u, lines[1].rfind("3|LoopHealth|backlog " + loopName, 0)) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(" 51 of a batch of 251 tasks")) << lines[1];
    EXPECT_GE(counters.iLongestTaskUs, static_cast<uint64_t>(kSlowMs) * 1000);
    EXPECT_NE(nullptr, std::strstr(counters.szLongestTask, "CSlowSleepTask"))
        << counters.szLongestTask;
  }
}

TEST(LoopHealthTest, NamedLoopsGoByTheirNames) {
  CEnvScope slow("BASE_SLOW_TASK_MS", std::to_string(kSlowMs / 2).c_str());
  CLogCapture log;
  std::atomic<bool> bDone{false};
  auto* pLoop = singleton<Base::CMessageLoopForNotify>::instance();
  ASSERT_TRUE(pLoop->Start());
  ASSERT_TRUE(pLoop->PostTask(new CSlowSleepTask(kSlowMs, &bDone)));
  pLoop->Quit();
  singleton<Base::CMessageLoopForNotify>::free();
  ASSERT_TRUE(bDone.load());
  const std::vector<std::string> lines = log.Lines("LoopHealth");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(1u, CountContaining(lines, "slow task on CMessageLoopForNotify: "));
}

// A process that traces: a named worker loop runs five sleeping tasks, then the peer's own loop
// runs one long batch (51 of its tasks deleted unrun) and `args[0]` more batches of 150. With
// args[1] == "now" it writes the trace itself and ends without exit handlers.
namespace loophealth {

class CTraceSleepTask : public Base::CTask {
 public:
  bool Run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
};

class CLateTask : public Base::CTask {
 public:
  bool Run() override { return true; }
};

}  // namespace loophealth

BASE_TEST_PEER(LoopTracePeer) {
  auto* pNamed = singleton<Base::CMessageLoopForCleanup>::instance();
  pNamed->Start();
  for (int i = 0; i < 5; ++i) pNamed->PostTask(new loophealth::CTraceSleepTask);
  pNamed->Quit();
  std::atomic<int> iRan{0};
  Base::CMessageLoopMainThread loop;
  RunOneBatch(loop, 250, &iRan);
  for (int i = 0, n = std::atoi(args.at(0).c_str()); i < n; ++i) {
    loop.Start();
    for (int k = 0; k < 150; ++k) loop.PostTask(new loophealth::CLateTask);
    loop.Quit();
    loop.Run();
  }
  if (args.size() > 1 && args[1] == "now") {
    if (!Base::WriteLoopTrace()) return 3;
    std::_Exit(0);
  }
  return 0;
}

namespace {

struct STrace {
  basetool::CJsonValue root;
  std::map<double, std::string> threadNames;                              // tid -> name
  std::map<std::string, std::vector<const basetool::CJsonValue*>> tasks;  // name -> events
  std::vector<const basetool::CJsonValue*> drops;
};

// Runs the peer, then reads its trace by the format's rules.
void TraceOf(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const testsupport::CTempDir& dir, STrace* pTrace, size_t* pBytes = nullptr) {
  const std::string path = dir.File("trace.json");
  std::vector<std::string> fullEnv = env;
  fullEnv.push_back("BASE_TRACE_FILE=" + path);
  testsupport::CChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeer(peer, "LoopTracePeer", args, fullEnv));
  ASSERT_TRUE(peer.Wait(60000));
  ASSERT_EQ(0, peer.ExitCode());
  const std::string text = testsupport::ReadFileText(path);
  if (pBytes != nullptr) *pBytes = text.size();
  basetool::CJsonReader reader;
  ASSERT_TRUE(reader.Parse(text, &pTrace->root)) << reader.Error();
  ASSERT_EQ(basetool::CJsonValue::EKind::kObject, pTrace->root.kind);
  const basetool::CJsonValue& events = pTrace->root["traceEvents"];
  ASSERT_EQ(basetool::CJsonValue::EKind::kArray, events.kind);
  using EKind = basetool::CJsonValue::EKind;
  std::map<double, double> trackEnd;  // tid -> end of its last complete event
  for (const basetool::CJsonValue& event : events.items) {
    ASSERT_EQ(EKind::kString, event["name"].kind);
    ASSERT_EQ(EKind::kString, event["ph"].kind);
    ASSERT_EQ(EKind::kNumber, event["pid"].kind);
    ASSERT_EQ(EKind::kNumber, event["tid"].kind);
    const std::string ph = event["ph"].strValue;
    const double tid = event["tid"].dValue;
    if (ph == "M") {
      ASSERT_EQ("thread_name", event["name"].strValue);
      ASSERT_TRUE(pTrace->threadNames.emplace(tid, event["args"]["name"].strValue).second)
          << "one name per track";
      continue;
    }
    ASSERT_EQ(EKind::kNumber, event["ts"].kind);
    ASSERT_GE(event["ts"].dValue, 0);
    if (ph == "i") {
      pTrace->drops.push_back(&event);
      continue;
    }
    ASSERT_EQ("X", ph);
    ASSERT_EQ(EKind::kNumber, event["dur"].kind);
    ASSERT_GE(event["dur"].dValue, 0);
    // Tasks of one thread run one after another: in time order, none overlapping the last.
    auto [it, bNew] = trackEnd.emplace(tid, 0);
    ASSERT_GE(event["ts"].dValue + 0.001, it->second);
    it->second = event["ts"].dValue + event["dur"].dValue;
    pTrace->tasks[event["name"].strValue].push_back(&event);
  }
  for (const auto& [tid, end] : trackEnd) {
    ASSERT_EQ(1u, pTrace->threadNames.count(tid)) << "every track is named";
  }
}

}  // namespace

TEST(LoopHealthTest, TraceFileHoldsEveryLoopsTasksAtProcessEnd) {
  testsupport::CTempDir dir;
  STrace trace;
  ASSERT_NO_FATAL_FAILURE(TraceOf({"2"}, {}, dir, &trace));
  const auto& sleeps = trace.tasks["loophealth::CTraceSleepTask"];
  ASSERT_EQ(5u, sleeps.size());
  for (const auto* pEvent : sleeps) {
    EXPECT_GE((*pEvent)["dur"].dValue, 1900.0) << "microseconds";
    EXPECT_EQ("CMessageLoopForCleanup", trace.threadNames.at((*pEvent)["tid"].dValue));
    EXPECT_EQ("CMessageLoopForCleanup", (*pEvent)["args"]["loop"].strValue);
  }
  const auto& counted = trace.tasks["(anonymous namespace)::CCountTask"];
  ASSERT_EQ(199u, counted.size());
  const std::string mainName = trace.threadNames.at((*counted[0])["tid"].dValue);
  EXPECT_EQ(0u, mainName.rfind("thread ", 0)) << mainName;
  EXPECT_EQ(300u, trace.tasks["loophealth::CLateTask"].size());
  ASSERT_EQ(1u, trace.drops.size());
  EXPECT_EQ(51.0, (*trace.drops[0])["args"]["deleted"].dValue);
  EXPECT_EQ(251.0, (*trace.drops[0])["args"]["batch"].dValue);
}

TEST(LoopHealthTest, TraceKeepsTheNewestEventsWithinItsBound) {
  testsupport::CTempDir dir;
  STrace trace;
  size_t iBytes = 0;
  // About 40,000 events, several megabytes written whole; one megabyte allowed.
  ASSERT_NO_FATAL_FAILURE(TraceOf({"260"}, {"BASE_TRACE_MAX_MB=1"}, dir, &trace, &iBytes));
  EXPECT_LE(iBytes, size_t{1} << 20);
  EXPECT_GT(iBytes, size_t{1} << 19) << "the bound is used, not wasted";
  EXPECT_EQ(0u, trace.tasks.count("(anonymous namespace)::CCountTask")) << "oldest dropped";
  EXPECT_GT(trace.tasks["loophealth::CLateTask"].size(), 1000u);
}

TEST(LoopHealthTest, HostsCanWriteTheTraceThemselves) {
  testsupport::CTempDir dir;
  STrace trace;
  ASSERT_NO_FATAL_FAILURE(TraceOf({"1", "now"}, {}, dir, &trace));
  EXPECT_EQ(150u, trace.tasks["loophealth::CLateTask"].size());
}

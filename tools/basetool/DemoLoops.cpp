// The demo's loop step: a named worker loop takes ordinary, priority and delayed tasks.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Base/LoopHealth.h"
#include "Base/MessageLoop.h"
#include "platform/tilo.h"
#include "tools/basetool/Demo.h"

namespace basetool {

namespace {

struct CJournal {
  std::mutex mutex;
  std::vector<std::string> entries;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(s);
  }
};

class CNamedTask : public Base::CTask {
 public:
  CNamedTask(CJournal* pJournal, std::string name) : m_pJournal(pJournal), m_name(name) {}
  bool Run() override {
    m_pJournal->Add(m_name);
    return true;
  }

 private:
  CJournal* m_pJournal;
  std::string m_name;
};

// Runs three times on the delayed queue, at least 100 ms apart, then lets the loop delete it.
class CTickTask : public Base::CDelayTask {
 public:
  CTickTask(CJournal* pJournal, std::atomic<int>* pRuns) : m_pJournal(pJournal), m_pRuns(pRuns) {}
  bool Run() override {
    m_pJournal->Add("delayed#" + std::to_string(m_pRuns->fetch_add(1) + 1));
    return true;
  }
  bool IsStillDelay() override { return m_pRuns->load() < 3; }

 private:
  CJournal* m_pJournal;
  std::atomic<int>* m_pRuns;
};

// Posted first, it holds the loop for a moment so that the priority task posted after the
// ordinary ones overtakes them.
class CHoldTask : public Base::CTask {
 public:
  explicit CHoldTask(TILO_Event hRelease) : m_hRelease(hRelease) {}
  bool Run() override {
    TILO_WaitForSingleObject(m_hRelease, 2000);
    return true;
  }

 private:
  TILO_Event m_hRelease;
};

std::string g_strCounters;

// The loop's own counts (Base::GetLoopCounters), read once its thread has ended.
std::string CountersText(const char* pszLoop, const Base::CMessageLoopBase* pLoop) {
  Base::SLoopCounters c;
  if (!Base::GetLoopCounters(pLoop, &c)) return std::string("  ") + pszLoop + ": no counters\n";
  char szText[512];
  std::snprintf(szText, sizeof(szText),
                "  %s: %llu ordinary, %llu priority and %llu delayed runs (%llu sent back), "
                "largest batch %llu,\n    deleted unrun: %llu by the backlog rule, %llu at stop\n",
                pszLoop, static_cast<unsigned long long>(c.iTasksRun),
                static_cast<unsigned long long>(c.iPriorityTasksRun),
                static_cast<unsigned long long>(c.iDelayedRuns),
                static_cast<unsigned long long>(c.iDelayedSentBack),
                static_cast<unsigned long long>(c.iLargestBatch),
                static_cast<unsigned long long>(c.iDroppedByBacklog),
                static_cast<unsigned long long>(c.iDroppedAtStop));
  return szText;
}

}  // namespace

std::string DemoLoopCounters() { return g_strCounters; }

bool DemoLoops() {
  std::printf(
      "\n[1] message loops (tools/basetool/DemoLoops.cpp)\n"
      "  calls: singleton<CMessageLoopForNotify>::instance, Start, PostTask, PostPriorityTask,\n"
      "  PostDelayTask, singleton<CMessageLoopForNotify>::free\n");
  CJournal journal;
  std::atomic<int> iDelayRuns{0};
  TILO_Event hRelease = TILO_CreateEvent(1);
  auto* pLoop = singleton<Base::CMessageLoopForNotify>::instance();
  pLoop->Start();
  pLoop->PostTask(new CHoldTask(hRelease));
  for (int i = 1; i <= 3; ++i)
    pLoop->PostTask(new CNamedTask(&journal, "ordinary#" + std::to_string(i)));
  pLoop->PostPriorityTask(new CNamedTask(&journal, "priority"));
  pLoop->PostDelayTask(new CTickTask(&journal, &iDelayRuns));
  TILO_SetEvent(hRelease);
  const int64_t iStart = TILO_GetTimeTick64();
  while (iDelayRuns.load() < 3 && TILO_GetTimeTick64() - iStart < 5000) TILO_Sleep(10);
  std::printf("  worker thread id %d, %u ordinary and %u delayed tasks still queued\n",
              pLoop->GetRunThreadID(), pLoop->GetWorkTaskCount(), pLoop->GetWorkDelayTaskCount());
  pLoop->Quit();
  g_strCounters += CountersText("CMessageLoopForNotify", pLoop);
  singleton<Base::CMessageLoopForNotify>::free();
  TILO_CloseEvent(hRelease);

  std::string order;
  for (const std::string& e : journal.entries) order += (order.empty() ? "" : ", ") + e;
  std::printf("  ran in this order: %s\n", order.c_str());
  const std::vector<std::string> expected = {"priority", "ordinary#1", "ordinary#2", "ordinary#3"};
  bool bOk = journal.entries.size() >= 4 && iDelayRuns.load() == 3;
  if (bOk) {
    // The delayed passes may fall anywhere; the others keep their order.
    std::vector<std::string> others;
    for (const std::string& e : journal.entries) {
      if (e.rfind("delayed#", 0) != 0) others.push_back(e);
    }
    bOk = others == expected;
  }
  return bOk;
}

}  // namespace basetool

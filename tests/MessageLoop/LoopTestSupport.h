// Tasks and waiting helpers shared by the message-loop tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/MessageLoop.h"

namespace looptest {

// Counts live tasks of this family, so a test can prove every task was deleted exactly once.
struct CCounters {
  std::atomic<int> iCreated{0};
  std::atomic<int> iDeleted{0};
  std::atomic<int> iRun{0};
  int Live() const { return iCreated.load() - iDeleted.load(); }
};

// An ordinary task that runs a function (which may be empty) and counts itself.
class CFnTask : public Base::CTask {
 public:
  CFnTask(CCounters& counters, std::function<void()> fn = {})
      : m_counters(counters), m_fn(std::move(fn)) {
    ++m_counters.iCreated;
  }
  ~CFnTask() override { ++m_counters.iDeleted; }
  bool Run() override {
    ++m_counters.iRun;
    if (m_fn) m_fn();
    return true;
  }

 private:
  CCounters& m_counters;
  std::function<void()> m_fn;
};

// A delayed task that runs a function on each pass and stays delayed for iPasses passes
// (forever when iPasses is negative).
class CFnDelayTask : public Base::CDelayTask {
 public:
  CFnDelayTask(CCounters& counters, int iPasses, std::function<void()> fn = {})
      : m_counters(counters), m_iPasses(iPasses), m_fn(std::move(fn)) {
    ++m_counters.iCreated;
  }
  ~CFnDelayTask() override { ++m_counters.iDeleted; }
  bool Run() override {
    ++m_counters.iRun;
    if (m_fn) m_fn();
    return true;
  }
  bool IsStillDelay() override { return m_iPasses < 0 || ++m_iDone < m_iPasses; }

 private:
  CCounters& m_counters;
  int m_iPasses;
  int m_iDone = 0;
  std::function<void()> m_fn;
};

// Thread-safe list of labels in the order tasks ran.
class CJournal {
 public:
  void Add(const std::string& label) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.push_back(label);
  }
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_entries;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

// A one-shot signal with a timed wait.
class CLatch {
 public:
  void Set() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSet = true;
    m_cond.notify_all();
  }
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [this] { return m_bSet; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bSet = false;
};

// Polls a condition that no event reports (a count reached) until it holds or time runs out.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace looptest

// Shared pieces of the fault-injection scenarios: the run's budget, the figure line each
// scenario prints, counting the process's open descriptors (handles on Windows), random kill
// points and waiting with a deadline.
//
// A scenario runs cycles until its budget of cycles or seconds is spent, whichever comes first:
// BASE_FAULTS_CYCLES (0: no cycle limit) and BASE_FAULTS_SECONDS. Without them it runs the
// short form that ctest runs. scripts/soak sets both.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace faults {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The environment of a child that is to crash: the dump handler hands the signal on to the
// handler that was there before it, which under a sanitizer would be the sanitizer's own
// report, so such a child runs without it.
inline std::vector<std::string> CrashingChildEnvironment() {
  std::vector<std::string> env;
  for (const char* pszName : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (!kSanitized) break;
    const char* pszOptions = std::getenv(pszName);
    env.push_back(std::string(pszName) + "=" + (pszOptions != nullptr ? pszOptions : "") +
                  ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
  }
  return env;
}

// A store through a null pointer that faults even where a sanitizer would catch it first.
__attribute__((noinline, no_sanitize("address", "undefined"))) inline void WriteThroughNull() {
  volatile int* volatile pNowhere = nullptr;
  *pNowhere = 1;
}

// A call that has not returned this long after the fault that should end it counts as hung.
constexpr std::chrono::seconds kHangBound{5};

// What one scenario did. Lost, leaked and hung are 0 in a passing run.
struct CFigures {
  uint64_t iCycles = 0;
  uint64_t iFaults = 0;
  uint64_t iLost = 0;
  uint64_t iLeaked = 0;
  uint64_t iHung = 0;
};

// Prints the scenario's figure line, which scripts/soak collects:
// "[figure] NAME: cycles C, faults F, lost L, leaked K, hung H" and, when given, "; NOTE".
inline void PrintFigures(const std::string& name, const CFigures& f, const std::string& note = "") {
  std::printf("[figure] %s: cycles %llu, faults %llu, lost %llu, leaked %llu, hung %llu%s%s\n",
              name.c_str(), static_cast<unsigned long long>(f.iCycles),
              static_cast<unsigned long long>(f.iFaults), static_cast<unsigned long long>(f.iLost),
              static_cast<unsigned long long>(f.iLeaked), static_cast<unsigned long long>(f.iHung),
              note.empty() ? "" : "; ", note.c_str());
  std::fflush(stdout);
}

// A scenario that cannot run here says so on its figure line instead of failing.
inline void PrintSkipped(const std::string& name, const std::string& reason) {
  std::printf("[figure] %s: skipped: %s\n", name.c_str(), reason.c_str());
  std::fflush(stdout);
}

inline void ExpectClean(const CFigures& f) {
  EXPECT_EQ(0u, f.iLost);
  EXPECT_EQ(0u, f.iLeaked);
  EXPECT_EQ(0u, f.iHung);
  EXPECT_GT(f.iCycles, 0u);
}

inline uint64_t EnvNumber(const char* pszName, uint64_t iDefault) {
  const char* psz = std::getenv(pszName);
  if (psz == nullptr || *psz == '\0') return iDefault;
  return std::strtoull(psz, nullptr, 10);
}

// The budget of one scenario: iShortCycles is its short form (ctest), the environment may ask
// for more; the time limit stops it in any case.
class CBudget {
 public:
  explicit CBudget(uint64_t iShortCycles)
      : m_iCycles(EnvNumber("BASE_FAULTS_CYCLES", iShortCycles)),
        m_deadline(std::chrono::steady_clock::now() +
                   std::chrono::seconds(EnvNumber("BASE_FAULTS_SECONDS", 120))) {}

  // True while another cycle may start after iDone cycles.
  bool More(uint64_t iDone) const {
    if (m_iCycles != 0 && iDone >= m_iCycles) return false;
    return std::chrono::steady_clock::now() < m_deadline;
  }

 private:
  uint64_t m_iCycles;
  std::chrono::steady_clock::time_point m_deadline;
};

// A random source seeded from BASE_FAULTS_SEED when set (to repeat a run), else at random;
// the seed is printed so that a failing run can be repeated.
inline std::mt19937_64 MakeRandom(const std::string& scenario) {
  const uint64_t iSeed = EnvNumber("BASE_FAULTS_SEED", std::random_device{}());
  std::printf("[seed] %s: %llu\n", scenario.c_str(), static_cast<unsigned long long>(iSeed));
  return std::mt19937_64(iSeed);
}

inline uint64_t Uniform(std::mt19937_64& random, uint64_t iLow, uint64_t iHigh) {
  return std::uniform_int_distribution<uint64_t>(iLow, iHigh)(random);
}

// Polls cond every millisecond until it holds or timeout passes; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The process's open descriptors (Linux: the entries of /proc/self/fd) or handles (Windows:
// GetProcessHandleCount); -1 when they cannot be counted.
long OpenHandleCount();

}  // namespace faults

// A progress line for long transfers: a bar on a terminal, nothing elsewhere, and the rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace basetool {

class CProgress {
 public:
  // total 0: unknown (no bar, only the count). The line goes to standard error.
  CProgress(std::string label, uint64_t total);
  // Records done bytes; redraws at most every 100 ms on a terminal.
  void Update(uint64_t done);
  // Ends the bar and returns "N MiB in S s, R MB/s".
  std::string Finish(uint64_t done);

 private:
  double Seconds() const;

  std::string m_strLabel;
  uint64_t m_iTotal;
  bool m_bTerminal;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace basetool

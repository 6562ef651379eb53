#include "tools/basetool/Progress.h"

#include <cstdio>

#include "platform/Console.h"

namespace basetool {

CProgress::CProgress(std::string label, uint64_t total)
    : m_strLabel(std::move(label)),
      m_iTotal(total),
      m_bTerminal(Base::platform::IsTerminal(2)),
      m_start(std::chrono::steady_clock::now()),
      m_lastDraw(m_start) {}

double CProgress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void CProgress::Update(uint64_t done) {
  if (!m_bTerminal) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < std::chrono::milliseconds(100) && done != m_iTotal) return;
  m_lastDraw = now;
  const double dSeconds = Seconds();
  const double dRate = dSeconds > 0 ? done / 1e6 / dSeconds : 0;
  if (m_iTotal == 0) {
    std::fprintf(stderr, "\r  %s %8.1f MiB %8.1f MB/s", m_strLabel.c_str(), done / 1048576.0,
                 dRate);
  } else {
    constexpr int kWidth = 30;
    const int iFilled = static_cast<int>(kWidth * done / m_iTotal);
    std::string bar(static_cast<size_t>(iFilled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r  %s [%s] %3d%% %8.1f MB/s", m_strLabel.c_str(), bar.c_str(),
                 static_cast<int>(100 * done / m_iTotal), dRate);
  }
  std::fflush(stderr);
}

std::string CProgress::Finish(uint64_t done) {
  if (m_bTerminal) std::fprintf(stderr, "\r%*s\r", 72, "");
  const double dSeconds = Seconds();
  char szLine[128];
  std::snprintf(szLine, sizeof(szLine), "%.1f MiB in %.2f s, %.0f MB/s", done / 1048576.0, dSeconds,
                dSeconds > 0 ? done / 1e6 / dSeconds : 0.0);
  return szLine;
}

}  // namespace basetool

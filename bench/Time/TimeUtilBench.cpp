// ISO 8601 texts with offsets to milliseconds: ours against date::parse and strptime + timegm,
// each turning the same texts into the same instants (checked before the runs).
#include <benchmark/benchmark.h>
#include <date/date.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "Base/TimeUtil.h"
#include "bench/support/Compare.h"

namespace {

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> s_texts = [] {
    std::vector<std::string> texts;
    const char* const kOffsets[] = {"+08:00", "-05:00", "+05:30", "-03:30"};
    for (int i = 0; i < 64; ++i) {
      char buffer[40];
      const char* pszOffset = kOffsets[i % 4];
      if (i % 2 == 0) {
        std::snprintf(buffer, sizeof(buffer), "20%02d-%02d-%02dT%02d:%02d:%02d.%03d%s", 10 + i % 20,
                      1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 13) % 60, (i * 37) % 1000,
                      pszOffset);
      } else {
        std::snprintf(buffer, sizeof(buffer), "20%02d-%02d-%02dT%02d:%02d:%02d%s", 10 + i % 20,
                      1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 13) % 60, pszOffset);
      }
      texts.push_back(buffer);
    }
    return texts;
  }();
  return s_texts;
}

long long DateParse(const std::string& text) {
  std::istringstream in(text);
  date::sys_time<std::chrono::milliseconds> tp;
  in >> date::parse("%FT%T%Ez", tp);
  if (in.fail()) return -1;
  return tp.time_since_epoch().count();
}

// strptime for the date and time, the fraction and the offset by hand, timegm for the rest.
long long StrptimeTimegm(const std::string& text) {
  std::tm fields{};
  const char* p = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  if (p == nullptr) return -1;
  long long iMillisecond = 0;
  if (*p == '.') {
    char* pEnd = nullptr;
    iMillisecond = std::strtol(p + 1, &pEnd, 10);
    p = pEnd;
  }
  long long iOffset = 0;
  if (*p == '+' || *p == '-') {
    const int iSign = *p == '-' ? -1 : 1;
    int iHours = 0;
    int iMinutes = 0;
    if (std::sscanf(p + 1, "%d:%d", &iHours, &iMinutes) != 2) return -1;
    iOffset = iSign * (iHours * 3600LL + iMinutes * 60LL);
  }
  return (static_cast<long long>(timegm(&fields)) - iOffset) * 1000 + iMillisecond;
}

template <long long (*Convert)(const std::string&)>
void Run(benchmark::State& state) {
  const std::vector<std::string>& texts = Texts();
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(Convert(text));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

long long Ours(const std::string& text) { return Base::TimeUtil::ISOTimeToTimeT(text); }
long long OursLocal(const std::string& text) { return Base::TimeUtil::String2Time(text); }

// The peers must agree with us, or the comparison means nothing.
void CheckAgreement(benchmark::State& state) {
  for (const std::string& text : Texts()) {
    const long long ours = Ours(text);
    if (ours != DateParse(text) || ours != StrptimeTimegm(text)) {
      state.SkipWithError(("peers disagree on " + text).c_str());
      return;
    }
  }
  for (auto _ : state) {
  }
}

void BM_CheckAgreement(benchmark::State& state) { CheckAgreement(state); }
void BM_ISOTimeToTimeT(benchmark::State& state) { Run<Ours>(state); }
void BM_String2Time(benchmark::State& state) { Run<OursLocal>(state); }
void BM_DateParse(benchmark::State& state) { Run<DateParse>(state); }
void BM_StrptimeTimegm(benchmark::State& state) { Run<StrptimeTimegm>(state); }

}  // namespace

BENCHMARK(BM_CheckAgreement)->Iterations(1);
BENCHMARK(BM_ISOTimeToTimeT);
BENCHMARK(BM_String2Time);
BENCHMARK(BM_DateParse);
BENCHMARK(BM_StrptimeTimegm);

BASE_BENCH_COMPARE(IsoVsDate, "ISOTimeToTimeT", "BM_ISOTimeToTimeT", "date::parse", "BM_DateParse",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(IsoVsStrptime, "ISOTimeToTimeT", "BM_ISOTimeToTimeT", "strptime+timegm",
                   "BM_StrptimeTimegm", benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LocalVsDate, "String2Time", "BM_String2Time", "date::parse", "BM_DateParse",
                   benchsupport::Metric::kItemsPerSecond, "", "");
BASE_BENCH_COMPARE(LocalVsStrptime, "String2Time", "BM_String2Time", "strptime+timegm",
                   "BM_StrptimeTimegm", benchsupport::Metric::kItemsPerSecond, "", "");

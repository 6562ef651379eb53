// Base64 throughput against OpenSSL's EVP block codec and against memcpy of the same bytes, and
// each vector path forced; the forced AVX2 path against the first AVX2 kernel. Every figure
// counts the plain (decoded) bytes, so encode and decode compare directly.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Base64.h"
#include "Base64/Base64Internal.h"
#include "bench/Base64/Base64FirstAvx2.h"
#include "bench/support/Compare.h"

namespace {

using Base::details::EBase64Path;

std::string RandomBytes(size_t size) {
  std::mt19937 rng(1);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

std::string EncodedText(size_t size) {
  std::string text;
  Base::Base64Encode(text, RandomBytes(size));
  return text;
}

void BM_Base64Encode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = RandomBytes(size);
  std::vector<char> text((size + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base::Base64Encode(bytes.data(), static_cast<int>(size), text.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Base64Decode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string text = EncodedText(size);
  std::vector<char> bytes(text.size() / 4 * 3);
  for (auto _ : state) {
    const int n = Base::Base64Decode(text.data(), static_cast<int>(text.size()), bytes.data());
    if (n != static_cast<int>(size)) state.SkipWithError("decode failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

using EncodeFn = long long (*)(const unsigned char* src, size_t len, char* dest);
using DecodeFn = int (*)(const char* src, int len, char* dest);

template <EBase64Path kPath>
long long EncodeOn(const unsigned char* src, size_t len, char* dest) {
  return Base::details::Base64EncodeOn(kPath, src, len, dest);
}

template <EBase64Path kPath>
int DecodeOn(const char* src, int len, char* dest) {
  return Base::details::Base64DecodeOn(kPath, src, len, dest);
}

// The table codec through `encode`, which needs the CPU to run `path`.
void BM_Base64EncodeOn(benchmark::State& state, EBase64Path path, EncodeFn encode) {
  if (!Base::details::Base64PathSupported(path)) {
    state.SkipWithError(benchsupport::kNotAvailableOnThisCpu);
    return;
  }
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = RandomBytes(size);
  const unsigned char* src = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<char> text((size + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(src, size, text.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Base64DecodeOn(benchmark::State& state, EBase64Path path, DecodeFn decode) {
  if (!Base::details::Base64PathSupported(path)) {
    state.SkipWithError(benchsupport::kNotAvailableOnThisCpu);
    return;
  }
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string text = EncodedText(size);
  const int len = static_cast<int>(text.size());
  std::vector<char> bytes(text.size() / 4 * 3);
  for (auto _ : state) {
    if (decode(text.data(), len, bytes.data()) != static_cast<int>(size)) {
      state.SkipWithError("decode failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_SimpleEncode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = RandomBytes(size);
  for (auto _ : state) {
    char* pText = nullptr;
    benchmark::DoNotOptimize(Base::base64_encode(bytes.data(), static_cast<int>(size), &pText));
    Base::FreeEncoder(pText);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_SimpleDecode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string text = EncodedText(size);
  std::vector<char> bytes(text.size() / 4 * 3 + 3);
  for (auto _ : state) {
    if (Base::base64_decode(text.c_str(), bytes.data()) != static_cast<int>(size)) {
      state.SkipWithError("decode failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_OpenSslEncode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = RandomBytes(size);
  std::vector<unsigned char> text((size + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(
        text.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(size)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_OpenSslDecode(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string text = EncodedText(size);
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  for (auto _ : state) {
    // EVP_DecodeBlock counts the padding as zero bytes; only failure matters here.
    if (EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0) {
      state.SkipWithError("decode failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Memcpy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string bytes = RandomBytes(size);
  std::vector<char> copy(size);
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

constexpr int64_t k64KiB = 64 << 10;
constexpr int64_t k4MiB = 4 << 20;

// Both sizes; each figure is the median of five short runs, so that a moment's load on the
// machine moves no comparison.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(k64KiB)->Arg(k4MiB)->Repetitions(5)->MinTime(0.1)->ReportAggregatesOnly(true);
}

// The full name of one size of a benchmark, as the runs above give it.
std::string Runs(const char* pszName, int64_t size) {
  return std::string(pszName) + "/" + std::to_string(size) + "/min_time:0.100/repeats:5";
}

// Each peer runs next to what it is compared with, memcpy first.
BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_Base64Encode)->Apply(Sizes);
BENCHMARK(BM_Base64Decode)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, Avx512, EBase64Path::kAvx512, EncodeOn<EBase64Path::kAvx512>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, Avx512, EBase64Path::kAvx512, DecodeOn<EBase64Path::kAvx512>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, Avx2, EBase64Path::kAvx2, EncodeOn<EBase64Path::kAvx2>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, FirstAvx2, EBase64Path::kAvx2, benchpeer::FirstAvx2Encode)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, Avx2, EBase64Path::kAvx2, DecodeOn<EBase64Path::kAvx2>)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, FirstAvx2, EBase64Path::kAvx2, benchpeer::FirstAvx2Decode)
    ->Apply(Sizes);
BENCHMARK(BM_OpenSslEncode)->Apply(Sizes);
BENCHMARK(BM_OpenSslDecode)->Apply(Sizes);
BENCHMARK(BM_SimpleEncode)->Apply(Sizes);
BENCHMARK(BM_SimpleDecode)->Apply(Sizes);

// Each comparison at both sizes, or at 4 MiB alone.
struct CPair {
  const char* pszTitle;
  const char* pszOurs;
  const char* pszPeerLabel;
  const char* pszPeer;
  bool bAt64KiB;
};

const CPair kPairs[] = {
    {"Base64Encode", "BM_Base64Encode", "OpenSSL", "BM_OpenSslEncode", true},
    {"Base64Decode", "BM_Base64Decode", "OpenSSL", "BM_OpenSslDecode", true},
    {"Base64Encode vs memcpy", "BM_Base64Encode", "memcpy", "BM_Memcpy", true},
    {"Base64Decode vs memcpy", "BM_Base64Decode", "memcpy", "BM_Memcpy", true},
    {"Base64Encode AVX-512 forced vs memcpy", "BM_Base64EncodeOn/Avx512", "memcpy", "BM_Memcpy",
     false},
    {"Base64Decode AVX-512 forced vs memcpy", "BM_Base64DecodeOn/Avx512", "memcpy", "BM_Memcpy",
     false},
    {"Base64Encode AVX2 forced", "BM_Base64EncodeOn/Avx2", "first AVX2",
     "BM_Base64EncodeOn/FirstAvx2", true},
    {"Base64Decode AVX2 forced", "BM_Base64DecodeOn/Avx2", "first AVX2",
     "BM_Base64DecodeOn/FirstAvx2", true},
    {"base64_encode", "BM_SimpleEncode", "OpenSSL", "BM_OpenSslEncode", true},
    {"base64_decode", "BM_SimpleDecode", "OpenSSL", "BM_OpenSslDecode", true},
};

[[maybe_unused]] const int kPairsCompared = [] {
  for (const CPair& pair : kPairs) {
    for (int64_t size : {k64KiB, k4MiB}) {
      if (size == k64KiB && !pair.bAt64KiB) continue;
      const std::string suffix = size == k64KiB ? " 64KiB" : " 4MiB";
      benchsupport::RegisterComparison({pair.pszTitle + suffix, Runs(pair.pszOurs, size),
                                        pair.pszPeerLabel, Runs(pair.pszPeer, size),
                                        benchsupport::Metric::kBytesPerSecond, "", ""});
    }
  }
  return 0;
}();

}  // namespace

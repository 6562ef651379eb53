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
    state.SkipWithError("CPU lacks the path");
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
    state.SkipWithError("CPU lacks the path");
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

BENCHMARK(BM_Base64Encode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK(BM_Base64Decode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, Avx2, EBase64Path::kAvx2, EncodeOn<EBase64Path::kAvx2>)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, Avx512, EBase64Path::kAvx512, EncodeOn<EBase64Path::kAvx512>)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64EncodeOn, FirstAvx2, EBase64Path::kAvx2, benchpeer::FirstAvx2Encode)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, Avx2, EBase64Path::kAvx2, DecodeOn<EBase64Path::kAvx2>)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, Avx512, EBase64Path::kAvx512, DecodeOn<EBase64Path::kAvx512>)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK_CAPTURE(BM_Base64DecodeOn, FirstAvx2, EBase64Path::kAvx2, benchpeer::FirstAvx2Decode)
    ->Arg(k64KiB)
    ->Arg(k4MiB);
BENCHMARK(BM_SimpleEncode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK(BM_SimpleDecode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK(BM_OpenSslEncode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK(BM_OpenSslDecode)->Arg(k64KiB)->Arg(k4MiB);
BENCHMARK(BM_Memcpy)->Arg(k64KiB)->Arg(k4MiB);

using benchsupport::Metric;
BASE_BENCH_COMPARE(Enc64K, "Base64Encode 64KiB", "BM_Base64Encode/65536", "OpenSSL",
                   "BM_OpenSslEncode/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Enc4M, "Base64Encode 4MiB", "BM_Base64Encode/4194304", "OpenSSL",
                   "BM_OpenSslEncode/4194304", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Dec64K, "Base64Decode 64KiB", "BM_Base64Decode/65536", "OpenSSL",
                   "BM_OpenSslDecode/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Dec4M, "Base64Decode 4MiB", "BM_Base64Decode/4194304", "OpenSSL",
                   "BM_OpenSslDecode/4194304", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(EncCpy64K, "Base64Encode vs memcpy 64KiB", "BM_Base64Encode/65536", "memcpy",
                   "BM_Memcpy/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(EncCpy4M, "Base64Encode vs memcpy 4MiB", "BM_Base64Encode/4194304", "memcpy",
                   "BM_Memcpy/4194304", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(DecCpy64K, "Base64Decode vs memcpy 64KiB", "BM_Base64Decode/65536", "memcpy",
                   "BM_Memcpy/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(DecCpy4M, "Base64Decode vs memcpy 4MiB", "BM_Base64Decode/4194304", "memcpy",
                   "BM_Memcpy/4194304", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Avx512EncCpy4M, "Base64Encode AVX-512 forced vs memcpy 4MiB",
                   "BM_Base64EncodeOn/Avx512/4194304", "memcpy", "BM_Memcpy/4194304",
                   Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Avx512DecCpy4M, "Base64Decode AVX-512 forced vs memcpy 4MiB",
                   "BM_Base64DecodeOn/Avx512/4194304", "memcpy", "BM_Memcpy/4194304",
                   Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(Avx2Enc64K, "Base64Encode AVX2 forced 64KiB", "BM_Base64EncodeOn/Avx2/65536",
                   "first AVX2", "BM_Base64EncodeOn/FirstAvx2/65536", Metric::kBytesPerSecond, "",
                   "");
BASE_BENCH_COMPARE(Avx2Enc4M, "Base64Encode AVX2 forced 4MiB", "BM_Base64EncodeOn/Avx2/4194304",
                   "first AVX2", "BM_Base64EncodeOn/FirstAvx2/4194304", Metric::kBytesPerSecond, "",
                   "");
BASE_BENCH_COMPARE(Avx2Dec64K, "Base64Decode AVX2 forced 64KiB", "BM_Base64DecodeOn/Avx2/65536",
                   "first AVX2", "BM_Base64DecodeOn/FirstAvx2/65536", Metric::kBytesPerSecond, "",
                   "");
BASE_BENCH_COMPARE(Avx2Dec4M, "Base64Decode AVX2 forced 4MiB", "BM_Base64DecodeOn/Avx2/4194304",
                   "first AVX2", "BM_Base64DecodeOn/FirstAvx2/4194304", Metric::kBytesPerSecond, "",
                   "");
BASE_BENCH_COMPARE(SimEnc64K, "base64_encode 64KiB", "BM_SimpleEncode/65536", "OpenSSL",
                   "BM_OpenSslEncode/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(SimEnc4M, "base64_encode 4MiB", "BM_SimpleEncode/4194304", "OpenSSL",
                   "BM_OpenSslEncode/4194304", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(SimDec64K, "base64_decode 64KiB", "BM_SimpleDecode/65536", "OpenSSL",
                   "BM_OpenSslDecode/65536", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(SimDec4M, "base64_decode 4MiB", "BM_SimpleDecode/4194304", "OpenSSL",
                   "BM_OpenSslDecode/4194304", Metric::kBytesPerSecond, "", "");

}  // namespace

// CCircularBuffer streaming in 4 KiB pieces (WriteBuffer then EraseBegin) against memcpy of
// the same pieces into a flat buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Base/CircularBuffer.h"
#include "bench/support/Compare.h"

namespace {

constexpr size_t kPiece = 4096;
// Not a multiple of the piece, so that writes wrap around the end of the ring.
constexpr size_t kCapacity = (1 << 20) + 1000;

void BM_CircularWriteErase(benchmark::State& state) {
  Base::CCircularBuffer buffer(kCapacity);
  const std::vector<unsigned char> piece(kPiece, 0x5a);
  // Keep the ring half full so that each write lands after what is stored.
  for (size_t i = 0; i < kCapacity / 2 / kPiece; ++i) buffer.WriteBuffer(piece.data(), kPiece);
  for (auto _ : state) {
    buffer.WriteBuffer(piece.data(), kPiece);
    buffer.EraseBegin(kPiece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece));
}

void BM_MemcpyPieces(benchmark::State& state) {
  std::vector<unsigned char> flat(kCapacity);
  const std::vector<unsigned char> piece(kPiece, 0x5a);
  size_t offset = 0;
  for (auto _ : state) {
    std::memcpy(flat.data() + offset, piece.data(), kPiece);
    offset += kPiece;
    if (offset + kPiece > flat.size()) offset = 0;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece));
}

BENCHMARK(BM_CircularWriteErase);
BENCHMARK(BM_MemcpyPieces);

BASE_BENCH_COMPARE(Ring4K, "CCircularBuffer write+erase 4KiB", "BM_CircularWriteErase", "memcpy",
                   "BM_MemcpyPieces", benchsupport::Metric::kBytesPerSecond, "", "");

}  // namespace

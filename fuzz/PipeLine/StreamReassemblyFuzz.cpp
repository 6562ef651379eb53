// fuzz-seconds: 30
// Feeds a stream of blocks, cut into reads of random sizes and optionally with corrupted bytes,
// to the stream channel's reassembly, both as bytes read in place and as bytes from elsewhere.
// A well-formed stream must come out as exactly its blocks, each once and in order; any stream
// must be handled without reading or writing outside the buffers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PipeLine/StreamPipeLineImpl.h"

namespace {

struct Block {
  int iType;
  size_t nLength;
  uint64_t iSum;
  bool operator==(const Block& o) const {
    return iType == o.iType && nLength == o.nLength && iSum == o.iSum;
  }
};

uint64_t Sum(const char* p, size_t n) {
  uint64_t iSum = 0;
  for (size_t i = 0; i < n; ++i) iSum = iSum * 31 + static_cast<unsigned char>(p[i]);
  return iSum;
}

class CListener : public Base::CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int type, const char* data, size_t length) override {
    if (data == nullptr) {
      if (type != 2 || length != SIZE_MAX) std::abort();
      m_blocks.push_back({type, 0, 0});
      return;
    }
    if (length == 0 || length > Base::CStreamPipeLineImpl::kAssembleSize) std::abort();
    m_blocks.push_back({type, length, Sum(data, length)});  // touches every byte
  }
  std::vector<Block> m_blocks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  using Impl = Base::CStreamPipeLineImpl;
  FuzzedDataProvider fdp(pData, nSize);
  const bool bCorrupt = fdp.ConsumeBool();

  std::vector<char> stream;
  std::vector<Block> expected;
  const int nBlocks = fdp.ConsumeIntegralInRange(0, 8);
  for (int b = 0; b < nBlocks; ++b) {
    const int iType = fdp.ConsumeIntegral<uint8_t>();
    const uint32_t nLength = fdp.ConsumeBool()
                                 ? fdp.ConsumeIntegralInRange<uint32_t>(0, 64)
                                 : fdp.ConsumeIntegralInRange<uint32_t>(0, Impl::kMaxPayload);
    const char header[8] = {'p',
                            'k',
                            'g',
                            static_cast<char>(iType),
                            static_cast<char>(nLength & 0xFF),
                            static_cast<char>((nLength >> 8) & 0xFF),
                            static_cast<char>((nLength >> 16) & 0xFF),
                            0};
    stream.insert(stream.end(), header, header + 8);
    const size_t nStart = stream.size();
    for (uint32_t i = 0; i < nLength; ++i) stream.push_back(static_cast<char>((i * 7 + b) & 0xFF));
    if (nLength == 0)
      expected.push_back({2, 0, 0});
    else
      expected.push_back({iType, nLength, Sum(&stream[nStart], nLength)});
  }
  if (bCorrupt && !stream.empty()) {
    const int nHits = fdp.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < nHits; ++i) {
      const size_t nPos = fdp.ConsumeIntegralInRange<size_t>(0, stream.size() - 1);
      stream[nPos] = static_cast<char>(fdp.ConsumeIntegral<uint8_t>());
    }
  }

  CListener listener;
  // An invalid name opens nothing and starts no thread: only the reassembly runs.
  Impl impl("", Base::CPipeLine::SERVER_SIDE, &listener);
  size_t nPos = 0;
  while (nPos < stream.size()) {
    size_t nChunk = fdp.remaining_bytes() > 0 ? fdp.ConsumeIntegralInRange<size_t>(1, 300000)
                                              : stream.size() - nPos;
    nChunk = std::min(nChunk, stream.size() - nPos);
    if (fdp.ConsumeBool()) {
      size_t nRoom = 0;
      bool bWaitAll = false;
      char* pTarget = impl.ReceiveTarget(&nRoom, &bWaitAll);
      if (nRoom == 0 || nRoom > Impl::kBlockSize) std::abort();
      nChunk = std::min(nChunk, nRoom);
      std::memcpy(pTarget, &stream[nPos], nChunk);
      impl.DoReceiveData(pTarget, nChunk);
    } else {
      impl.DoReceiveData(&stream[nPos], nChunk);
    }
    nPos += nChunk;
  }
  if (!bCorrupt && !(listener.m_blocks == expected)) std::abort();
  return 0;
}

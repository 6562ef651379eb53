// The receiving side shared by the pipe-line benchmarks: reads every byte the way a consumer of
// the data would, so neither side's figure leaves the data untouched.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Base/PipeLine.h"

namespace benchpipe {

// A checksum of the bytes, so that the compiler cannot skip reading them.
inline uint64_t Touch(const char* p, size_t n) {
  uint64_t iAcc = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    iAcc ^= w;
  }
  for (; i < n; ++i) iAcc ^= static_cast<unsigned char>(p[i]);
  return iAcc;
}

// Counts and touches what a stream pipe line delivers; WaitForEnd() returns once the stream ended.
class CTouchingListener : public Base::CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int, const char* data, size_t length) override {
    if (data == nullptr) return;
    m_iAcc ^= Touch(data, length);
    m_nBytes += length;
  }
  void OnReceiveEnd() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_cond.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [&] { return m_bEnded; });
  }
  uint64_t m_iAcc = 0;
  size_t m_nBytes = 0;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bEnded = false;
};

}  // namespace benchpipe

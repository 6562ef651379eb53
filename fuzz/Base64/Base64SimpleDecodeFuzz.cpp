// The lenient simple decoder on arbitrary NUL-terminated text: no crash, no read past the NUL,
// no write past the bytes it reports, every code path with the same result and bytes, and the
// strict decoder's bytes for well-formed text.
// fuzz-seconds: 60
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Base64.h"
#include "Base64/Base64Internal.h"

using Base::details::EBase64Path;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Cut at the first NUL: that is where the decoder's text ends.
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  // A 4-byte fill after the decoded bytes would show any stray write.
  const size_t room = text.size() / 4 * 3 + 3;
  std::vector<unsigned char> out(room + 4, 0xA5);
  const int iResult = Base::base64_decode(text.c_str(), out.data());
  if (iResult < -1 || iResult > static_cast<int>(room)) std::abort();
  const size_t written = iResult < 0 ? 0 : static_cast<size_t>(iResult);
  if (iResult >= 0) {
    for (size_t i = written; i < out.size(); ++i) {
      if (out[i] != 0xA5) std::abort();
    }
  }
  for (EBase64Path path : Base::details::kBase64Paths) {
    if (!Base::details::Base64PathSupported(path)) continue;
    std::vector<unsigned char> other(out.size(), 0xA5);
    if (Base::details::Base64DecodeTextOn(path, text.c_str(), other.data()) != iResult) {
      std::abort();
    }
    if (iResult >= 0 && other != out) std::abort();
  }
  const int iLength = Base::base64_decode_length(text.c_str());
  if (Base::base64_decode(text.c_str(), nullptr) != iLength) std::abort();

  std::string strict;
  if (Base::Base64Decode(strict, text)) {
    if (iResult != static_cast<int>(strict.size()) || iLength != iResult) std::abort();
    if (std::memcmp(strict.data(), out.data(), strict.size()) != 0) std::abort();
  }
  return 0;
}

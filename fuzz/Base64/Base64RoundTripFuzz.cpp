// Arbitrary bytes through both encoders and both decoders: the same text from each encoder,
// the original bytes from each decoder, on every code path.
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
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!Base::Base64Encode(text, bytes)) std::abort();
  if (text.size() != (size + 2) / 3 * 4) std::abort();

  char* pSimple = nullptr;
  const int iSimple = Base::base64_encode(data, static_cast<int>(size), &pSimple);
  if (iSimple != static_cast<int>(text.size()) || pSimple == nullptr || text != pSimple) {
    std::abort();
  }
  Base::FreeEncoder(pSimple);

  for (EBase64Path path : Base::details::kBase64Paths) {
    if (!Base::details::Base64PathSupported(path)) continue;
    std::vector<char> encoded(text.size() + 1);
    if (Base::details::Base64EncodeOn(path, data, size, encoded.data()) !=
        static_cast<long long>(text.size())) {
      std::abort();
    }
    if (text != encoded.data()) std::abort();
    std::vector<char> decoded(text.size() / 4 * 3);
    const int iDecoded = Base::details::Base64DecodeOn(
        path, text.data(), static_cast<int>(text.size()), decoded.data());
    if (iDecoded != static_cast<int>(size)) std::abort();
    if (size > 0 && std::memcmp(decoded.data(), data, size) != 0) std::abort();
  }

  std::vector<char> lenient(size + 3);
  if (Base::base64_decode(text.c_str(), lenient.data()) != static_cast<int>(size)) std::abort();
  if (size > 0 && std::memcmp(lenient.data(), data, size) != 0) std::abort();
  return 0;
}

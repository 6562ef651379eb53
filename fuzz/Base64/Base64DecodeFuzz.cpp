// The strict table-driven decoder on arbitrary text: no crash, no write past (len / 4) * 3
// bytes, every code path with the same result and bytes, and the string form agreeing.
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
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int len = static_cast<int>(size);
  // Exactly the documented room, so that ASan sees any write past it.
  std::vector<char> scalar(size / 4 * 3);
  const int iScalar =
      Base::details::Base64DecodeOn(EBase64Path::kScalar, text.data(), len, scalar.data());
  for (EBase64Path path : Base::details::kBase64Paths) {
    if (path == EBase64Path::kScalar || !Base::details::Base64PathSupported(path)) continue;
    std::vector<char> fast(size / 4 * 3);
    const int iFast = Base::details::Base64DecodeOn(path, text.data(), len, fast.data());
    if (iFast != iScalar) std::abort();
    if (iFast > 0 && std::memcmp(fast.data(), scalar.data(), static_cast<size_t>(iFast)) != 0) {
      std::abort();
    }
  }
  std::string out = "keep";
  const bool bOk = Base::Base64Decode(out, text);
  if (bOk != (iScalar >= 0)) std::abort();
  if (!bOk && out != "keep") std::abort();
  if (bOk && out != std::string(scalar.data(), static_cast<size_t>(iScalar))) std::abort();
  // Whatever decodes encodes back to the same text, but for bits past the last byte.
  if (bOk) {
    std::string again;
    Base::Base64Encode(again, out);
    if (again.size() != size) std::abort();
  }
  return 0;
}

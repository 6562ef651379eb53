// The table-driven Base64 family: strict decoding, caller buffers and std::string.
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Base/Base64.h"
#include "Base/Compiler.h"
#include "Base64/Base64Internal.h"
#include "Base64/Base64Tables.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the decode tables lay the output bytes out as a little-endian word");

namespace Base {

namespace details {

namespace {

char* EncodeTail(const unsigned char* src, size_t len, char* dest) {
  const CBase64EncodeTables& t = kBase64Encode;
  // Two groups per step, read as one big-endian word, four letter pairs written as one word,
  // while at least eight bytes can be read.
  const uint16_t* pairs = kBase64Pairs.pair;
  for (; len >= 8; len -= 6, src += 6, dest += 8) {
    uint64_t in;
    std::memcpy(&in, src, 8);
    in = BASE_BSWAP64(in);
    const uint64_t out = static_cast<uint64_t>(pairs[(in >> 52) & 0xFFF]) |
                         static_cast<uint64_t>(pairs[(in >> 40) & 0xFFF]) << 16 |
                         static_cast<uint64_t>(pairs[(in >> 28) & 0xFFF]) << 32 |
                         static_cast<uint64_t>(pairs[(in >> 16) & 0xFFF]) << 48;
    std::memcpy(dest, &out, 8);
  }
  for (; len >= 3; len -= 3, src += 3, dest += 4) {
    const unsigned char b1 = src[0], b2 = src[1], b3 = src[2];
    dest[0] = t.top[b1];
    dest[1] = t.low[((b1 & 0x03) << 4) | (b2 >> 4)];
    dest[2] = t.low[((b2 & 0x0F) << 2) | (b3 >> 6)];
    dest[3] = t.low[b3];
  }
  if (len == 1) {
    dest[0] = t.top[src[0]];
    dest[1] = t.low[(src[0] & 0x03) << 4];
    dest[2] = kBase64Pad;
    dest[3] = kBase64Pad;
    dest += 4;
  } else if (len == 2) {
    dest[0] = t.top[src[0]];
    dest[1] = t.low[((src[0] & 0x03) << 4) | (src[1] >> 4)];
    dest[2] = t.low[(src[1] & 0x0F) << 2];
    dest[3] = kBase64Pad;
    dest += 4;
  }
  *dest = '\0';
  return dest;
}

// Whether this CPU runs the path. The compiler's checks also ask the OS whether it saves the
// wider registers.
bool CpuRuns(EBase64Path path) {
#if defined(__x86_64__)
  // A host's static constructor may get here before the CPU model is filled in.
  BASE_CPU_INIT();
  switch (path) {
    case EBase64Path::kScalar:
      return true;
    case EBase64Path::kAvx2:
      return BASE_CPU_SUPPORTS("avx2");
    case EBase64Path::kAvx512:
      return BASE_CPU_SUPPORTS("avx512f") && BASE_CPU_SUPPORTS("avx512bw") &&
             BASE_CPU_SUPPORTS("avx512vbmi");
  }
  return false;
#else
  return path == EBase64Path::kScalar;
#endif
}

}  // namespace

bool Base64PathSupported(EBase64Path path) {
  static const bool bAvx2 = CpuRuns(EBase64Path::kAvx2);
  static const bool bAvx512 = CpuRuns(EBase64Path::kAvx512);
  return path == EBase64Path::kScalar || (path == EBase64Path::kAvx2 && bAvx2) ||
         (path == EBase64Path::kAvx512 && bAvx512);
}

EBase64Path Base64BestPath() {
  static const EBase64Path best = Base64PathSupported(EBase64Path::kAvx512) ? EBase64Path::kAvx512
                                  : Base64PathSupported(EBase64Path::kAvx2) ? EBase64Path::kAvx2
                                                                            : EBase64Path::kScalar;
  return best;
}

long long Base64EncodeOn(EBase64Path path, const unsigned char* src, size_t len, char* dest) {
  size_t done = 0;
  if (path == EBase64Path::kAvx512) {
    done = Base64EncodeBlocksAvx512(src, len, dest);
  } else if (path == EBase64Path::kAvx2) {
    done = Base64EncodeBlocksAvx2(src, len, dest);
  }
  char* end = EncodeTail(src + done, len - done, dest + done / 3 * 4);
  return static_cast<long long>(end - dest);
}

size_t Base64DecodeGroupsOn(EBase64Path path, const char* src, size_t groups, char* dest) {
  if (path == EBase64Path::kAvx512) return Base64DecodeBlocksAvx512(src, groups, dest);
  if (path == EBase64Path::kAvx2) return Base64DecodeBlocksAvx2(src, groups, dest);
  return 0;
}

int Base64DecodeOn(EBase64Path path, const char* src, int len, char* dest) {
  if (len == 0) return 0;
  if (len < 4 || len % 4 != 0) return -1;
  int remaining = len;
  if (src[remaining - 1] == kBase64Pad) --remaining;
  if (src[remaining - 1] == kBase64Pad) --remaining;
  const int leftover = remaining % 4;
  const int chunks = remaining / 4 - (leftover == 0 ? 1 : 0);

  // The blocks stop before a bad character; the tables then find it and fail.
  const int done =
      static_cast<int>(Base64DecodeGroupsOn(path, src, static_cast<size_t>(chunks), dest));
  for (int i = done; i < chunks; ++i) {
    const uint32_t word = DecodeBase64Group(src + 4 * i);
    if (word >= kBase64BadGroup) return -1;
    // Four bytes stored, three kept: the next group overwrites the fourth.
    std::memcpy(dest + 3 * i, &word, 4);
  }

  const CBase64DecodeTables& t = kBase64Decode;
  const unsigned char* last = reinterpret_cast<const unsigned char*>(src + 4 * chunks);
  char* out = dest + 3 * chunks;
  if (leftover == 0) {
    const uint32_t word = DecodeBase64Group(src + 4 * chunks);
    if (word >= kBase64BadGroup) return -1;
    std::memcpy(out, &word, 3);
    return (chunks + 1) * 3;
  }
  uint32_t word = t.pos[0][last[0]] | t.pos[1][last[1]];
  if (leftover == 3) word |= t.pos[2][last[2]];
  if (word >= kBase64BadGroup) return -1;
  std::memcpy(out, &word, static_cast<size_t>(leftover - 1));
  return 3 * chunks + (6 * leftover) / 8;
}

}  // namespace details

long long Base64Encode(const char* src, int len, char* dest) {
  if (len < 0) return -1;
  return details::Base64EncodeOn(details::Base64BestPath(),
                                 reinterpret_cast<const unsigned char*>(src),
                                 static_cast<size_t>(len), dest);
}

int Base64Decode(const char* src, int len, char* dest) {
  return details::Base64DecodeOn(details::Base64BestPath(), src, len, dest);
}

bool Base64Encode(std::string& out, const std::string& in) {
  // The encoded size, NUL included, is computed in a 32-bit signed int: refuse what it cannot
  // hold instead of encoding into a short buffer.
  const size_t kMaxInput = static_cast<size_t>(INT_MAX - 1) / 4 * 3;
  if (in.size() > kMaxInput) return false;
  std::string text((in.size() + 2) / 3 * 4 + 1, '\0');
  const long long length = Base64Encode(in.data(), static_cast<int>(in.size()), &text[0]);
  text.resize(static_cast<size_t>(length));
  out = std::move(text);
  return true;
}

bool Base64Decode(std::string& out, const std::string& in) {
  if (in.size() > static_cast<size_t>(INT_MAX)) return false;
  std::string bytes(in.size() / 4 * 3 + 2, '\0');
  const int length = Base64Decode(in.data(), static_cast<int>(in.size()), &bytes[0]);
  if (length < 0) return false;
  bytes.resize(static_cast<size_t>(length));
  out = std::move(bytes);
  return true;
}

}  // namespace Base

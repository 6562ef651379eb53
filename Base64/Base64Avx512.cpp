// AVX-512 VBMI blocks of the table-driven Base64 codec. Compiled for every x86-64 build and only
// called after the CPU reported AVX-512 F, BW and VBMI (see Base64BestPath). Byte permutes do
// the letter lookups in both directions; masked loads and stores take the last groups, so
// nothing outside the caller's bytes is read or written. Results match the table path byte for
// byte.
#include "Base64/Base64Internal.h"

#include "Base/Compiler.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "Base64/Base64Tables.h"

#define BASE_AVX512 BASE_TARGET("avx512f,avx512bw,avx512vbmi")

namespace Base::details {

namespace {

struct CAvx512Tables {
  // Encoding: the input bytes of each 32-bit lane as [b1 b0 b2 b1], so that each 16-bit half
  // holds two of the group's bytes in big-endian order.
  alignas(64) uint8_t spread[64];
  // Decoding: the six-bit value of each 7-bit character, 0x80 for a character outside the
  // alphabet; with the character's own top bit this marks every bad byte.
  alignas(64) uint8_t values[128];
  // Decoding: the three bytes of each 24-bit lane value, first byte highest, packed in order.
  alignas(64) uint8_t gather[64];
};

constexpr CAvx512Tables MakeAvx512Tables() {
  CAvx512Tables t{};
  for (int j = 0; j < 16; ++j) {
    t.spread[4 * j + 0] = static_cast<uint8_t>(3 * j + 1);
    t.spread[4 * j + 1] = static_cast<uint8_t>(3 * j);
    t.spread[4 * j + 2] = static_cast<uint8_t>(3 * j + 2);
    t.spread[4 * j + 3] = static_cast<uint8_t>(3 * j + 1);
  }
  for (int c = 0; c < 128; ++c) {
    const int v = kBase64Values[c];
    t.values[c] = static_cast<uint8_t>(v < 0 ? 0x80 : v);
  }
  for (int k = 0; k < 48; ++k) t.gather[k] = static_cast<uint8_t>(4 * (k / 3) + 2 - k % 3);
  return t;
}
constexpr CAvx512Tables kTables = MakeAvx512Tables();

// Bit offsets of the four six-bit fields of each 32-bit lane [b1 b0 b2 b1], in output order,
// for both lanes of a 64-bit word.
constexpr long long kFieldOffsets = 0x3036242A1016040A;

constexpr uint64_t LowBytes(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// The byte permute and the multishift through their zero-masked forms with every lane kept:
// the same instructions, without the undefined source of the plain forms that GCC 12 warns of.
BASE_AVX512 inline __m512i PermuteBytes(__m512i indices, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(LowBytes(64), indices, table);
}

BASE_AVX512 inline __m512i MultiShift(__m512i offsets, __m512i words) {
  return _mm512_maskz_multishift_epi64_epi8(LowBytes(64), offsets, words);
}

struct CEncoder {
  __m512i spread, fields, alphabet;

  BASE_AVX512 CEncoder()
      : spread(_mm512_load_si512(kTables.spread)),
        fields(_mm512_set1_epi64(kFieldOffsets)),
        alphabet(_mm512_loadu_si512(kBase64Alphabet)) {}

  // 48 bytes (the low three quarters of `in`) to 64 letters. The byte permutes use only the
  // low six bits of each index, so the two bits above each field need no mask.
  BASE_AVX512 __m512i Encode(__m512i in) const {
    return PermuteBytes(MultiShift(fields, PermuteBytes(spread, in)), alphabet);
  }
};

struct CDecoder {
  __m512i valuesLo, valuesHi, gather;

  BASE_AVX512 CDecoder()
      : valuesLo(_mm512_load_si512(kTables.values)),
        valuesHi(_mm512_load_si512(kTables.values + 64)),
        gather(_mm512_load_si512(kTables.gather)) {}

  // The six-bit value of each letter; *pBad gets the lanes that hold no alphabet letter.
  BASE_AVX512 __m512i Values(__m512i letters, __mmask64* pBad) const {
    const __m512i values = _mm512_permutex2var_epi8(valuesLo, letters, valuesHi);
    *pBad = _mm512_movepi8_mask(_mm512_or_si512(values, letters));
    return values;
  }

  // The 48 bytes of 16 groups of values, in the low three quarters.
  BASE_AVX512 __m512i Pack(__m512i values) const {
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    return PermuteBytes(gather, words);
  }
};

}  // namespace

BASE_AVX512 size_t Base64EncodeBlocksAvx512(const unsigned char* src, size_t len, char* dest) {
  const CEncoder e;
  size_t done = 0;
  // Whole loads read 64 bytes for the 48 they use.
  for (; len - done >= 4 * 48 + 16; done += 4 * 48, dest += 4 * 64) {
    const unsigned char* p = src + done;
    const __m512i a = e.Encode(_mm512_loadu_si512(p));
    const __m512i b = e.Encode(_mm512_loadu_si512(p + 48));
    const __m512i c = e.Encode(_mm512_loadu_si512(p + 96));
    const __m512i d = e.Encode(_mm512_loadu_si512(p + 144));
    _mm512_storeu_si512(dest, a);
    _mm512_storeu_si512(dest + 64, b);
    _mm512_storeu_si512(dest + 128, c);
    _mm512_storeu_si512(dest + 192, d);
  }
  for (; len - done >= 64; done += 48, dest += 64) {
    _mm512_storeu_si512(dest, e.Encode(_mm512_loadu_si512(src + done)));
  }
  for (size_t groups = (len - done) / 3; groups > 0;) {
    const size_t n = groups < 16 ? groups : 16;
    const __m512i in = _mm512_maskz_loadu_epi8(LowBytes(3 * n), src + done);
    _mm512_mask_storeu_epi8(dest, LowBytes(4 * n), e.Encode(in));
    groups -= n;
    done += 3 * n;
    dest += 4 * n;
  }
  return done;
}

BASE_AVX512 size_t Base64DecodeBlocksAvx512(const char* src, size_t groups, char* dest) {
  const CDecoder d;
  const __mmask64 k48 = LowBytes(48);
  size_t done = 0;
  // Four blocks checked at once; the single blocks below find where a bad byte stands. Each of
  // the first three stores spills 16 bytes into the next block's place, which its own store
  // then fills.
  for (; groups - done >= 64; done += 64) {
    const char* p = src + 4 * done;
    const __m512i la = _mm512_loadu_si512(p);
    const __m512i lb = _mm512_loadu_si512(p + 64);
    const __m512i lc = _mm512_loadu_si512(p + 128);
    const __m512i ld = _mm512_loadu_si512(p + 192);
    __mmask64 ba, bb, bc, bd;
    const __m512i va = d.Values(la, &ba);
    const __m512i vb = d.Values(lb, &bb);
    const __m512i vc = d.Values(lc, &bc);
    const __m512i vd = d.Values(ld, &bd);
    if ((ba | bb | bc | bd) != 0) break;
    char* out = dest + 3 * done;
    _mm512_storeu_si512(out, d.Pack(va));
    _mm512_storeu_si512(out + 48, d.Pack(vb));
    _mm512_storeu_si512(out + 96, d.Pack(vc));
    _mm512_mask_storeu_epi8(out + 144, k48, d.Pack(vd));
  }
  for (; groups - done >= 16; done += 16) {
    __mmask64 bad;
    const __m512i values = d.Values(_mm512_loadu_si512(src + 4 * done), &bad);
    if (bad != 0) return done;
    _mm512_mask_storeu_epi8(dest + 3 * done, k48, d.Pack(values));
  }
  const size_t n = groups - done;
  if (n == 0) return done;
  // The last groups: lanes past them read as "A" and store nothing.
  __mmask64 bad;
  const __m512i letters =
      _mm512_mask_loadu_epi8(_mm512_set1_epi8('A'), LowBytes(4 * n), src + 4 * done);
  const __m512i values = d.Values(letters, &bad);
  if (bad != 0) return done;
  _mm512_mask_storeu_epi8(dest + 3 * done, LowBytes(3 * n), d.Pack(values));
  return groups;
}

}  // namespace Base::details

#else  // no x86-64: the dispatcher never selects these

namespace Base::details {

size_t Base64EncodeBlocksAvx512(const unsigned char*, size_t, char*) { return 0; }
size_t Base64DecodeBlocksAvx512(const char*, size_t, char*) { return 0; }

}  // namespace Base::details

#endif

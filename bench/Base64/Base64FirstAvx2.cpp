// The first AVX2 kernel of the table codec as it stood, unchanged but for its namespace: the
// peer of the forced AVX2 path in the benchmarks.
#include "bench/Base64/Base64FirstAvx2.h"

#include "Base64/Base64Internal.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define BASE_AVX2 __attribute__((target("avx2")))

namespace benchpeer {

namespace {

// Six-bit indices (one per byte) to alphabet letters: 0..25 'A'.., 26..51 'a'.., 52..61 '0'..,
// 62 '+', 63 '/'.
BASE_AVX2 __m256i IndicesToLetters(__m256i indices) {
  const __m256i above25 = _mm256_cmpgt_epi8(indices, _mm256_set1_epi8(25));
  const __m256i above51 = _mm256_cmpgt_epi8(indices, _mm256_set1_epi8(51));
  const __m256i is62 = _mm256_cmpeq_epi8(indices, _mm256_set1_epi8(62));
  const __m256i is63 = _mm256_cmpeq_epi8(indices, _mm256_set1_epi8(63));
  __m256i shift = _mm256_set1_epi8(65);
  shift = _mm256_add_epi8(shift, _mm256_and_si256(above25, _mm256_set1_epi8(6)));
  shift = _mm256_add_epi8(shift, _mm256_and_si256(above51, _mm256_set1_epi8(-75)));
  shift = _mm256_add_epi8(shift, _mm256_and_si256(is62, _mm256_set1_epi8(-15)));
  shift = _mm256_add_epi8(shift, _mm256_and_si256(is63, _mm256_set1_epi8(-12)));
  return _mm256_add_epi8(indices, shift);
}

BASE_AVX2 __m256i InRange(__m256i c, char lo, char hi) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), c));
}

// Letters to six-bit values. *pValid gets 0xFF in each byte that is an alphabet letter; bytes
// of 0x80 and above are negative as signed bytes and fall outside every range.
BASE_AVX2 __m256i LettersToValues(__m256i c, __m256i* pValid) {
  const __m256i upper = InRange(c, 'A', 'Z');
  const __m256i lower = InRange(c, 'a', 'z');
  const __m256i digit = InRange(c, '0', '9');
  const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
  const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
  *pValid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                            _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
  __m256i shift = _mm256_and_si256(upper, _mm256_set1_epi8(-65));
  shift = _mm256_or_si256(shift, _mm256_and_si256(lower, _mm256_set1_epi8(-71)));
  shift = _mm256_or_si256(shift, _mm256_and_si256(digit, _mm256_set1_epi8(4)));
  shift = _mm256_or_si256(shift, _mm256_and_si256(plus, _mm256_set1_epi8(19)));
  shift = _mm256_or_si256(shift, _mm256_and_si256(slash, _mm256_set1_epi8(16)));
  return _mm256_add_epi8(c, shift);
}

BASE_AVX2 size_t EncodeBlocks(const unsigned char* src, size_t len, char* dest) {
  // Per 128-bit lane, twelve input bytes become four words [s1 s0 s2 s1], from which two
  // multiplies pick the four six-bit fields into bytes in output order.
  const __m256i reshuffle = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                             1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  size_t done = 0;
  for (; len - done >= 28; done += 24, dest += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done + 12));
    __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    in = _mm256_shuffle_epi8(in, reshuffle);
    const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                          _mm256_set1_epi32(0x04000040));
    const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                          _mm256_set1_epi32(0x01000010));
    const __m256i letters = IndicesToLetters(_mm256_or_si256(ac, bd));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), letters);
  }
  return done;
}

BASE_AVX2 size_t DecodeBlocks(const char* src, size_t groups, char* dest) {
  // Per lane the four groups' three bytes each are gathered to the front, then the two lanes'
  // twelve bytes are joined into 24.
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t done = 0;
  for (; done + 8 <= groups; done += 8) {
    const __m256i letters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * done));
    __m256i valid;
    const __m256i values = LettersToValues(letters, &valid);
    if (_mm256_movemask_epi8(valid) != -1) break;
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), join);
    // Exactly 24 bytes: a lenient caller's buffer may end right after them.
    char* out = dest + 3 * done;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

}  // namespace

long long FirstAvx2Encode(const unsigned char* src, size_t len, char* dest) {
  const size_t done = EncodeBlocks(src, len, dest);
  const size_t letters = done / 3 * 4;
  return static_cast<long long>(letters) +
         Base::details::Base64EncodeOn(Base::details::EBase64Path::kScalar, src + done, len - done,
                                       dest + letters);
}

int FirstAvx2Decode(const char* src, int len, char* dest) {
  // The blocks took every group but the last; the tables decode the rest on their own.
  const size_t groups = len >= 4 ? static_cast<size_t>(len / 4 - 1) : 0;
  const int done = static_cast<int>(DecodeBlocks(src, groups, dest));
  const int rest = Base::details::Base64DecodeOn(Base::details::EBase64Path::kScalar,
                                                 src + 4 * done, len - 4 * done, dest + 3 * done);
  return rest < 0 ? -1 : 3 * done + rest;
}

}  // namespace benchpeer

#else  // no x86-64: the benchmarks skip the peer

namespace benchpeer {

long long FirstAvx2Encode(const unsigned char*, size_t, char*) { return -1; }
int FirstAvx2Decode(const char*, int, char*) { return -1; }

}  // namespace benchpeer

#endif

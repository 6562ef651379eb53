// AVX2 blocks of the table-driven Base64 codec. Compiled for every x86-64 build and only
// called after the CPU reported AVX2 (see Base64BestPath). Results match the table path byte
// for byte; the tables finish whatever these blocks leave.
#include "Base64/Base64Internal.h"

#include "Base/Compiler.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define BASE_AVX2 BASE_TARGET("avx2")

namespace Base::details {

namespace {

// 24 bytes, twelve in each 128-bit lane where `spread` finds them, to 32 letters. `spread`
// lays each 32-bit lane out as [b1 b0 b2 b1]; two multiplies then move the four six-bit fields
// into bytes in output order: the high one shifts the first and third field down into the low
// byte of each 16-bit word, the low one the second and fourth up into the high byte. Bits of
// the neighbouring fields stay only in the top two bits of each byte, which one mask clears.
BASE_AVX2 __m256i EncodeBlock(__m256i in, __m256i spread) {
  in = _mm256_shuffle_epi8(in, spread);
  const __m256i ac = _mm256_mulhi_epu16(in, _mm256_set1_epi32(0x04000040));
  const __m256i bd = _mm256_mullo_epi16(in, _mm256_set1_epi32(0x01000010));
  const __m256i indices =
      _mm256_and_si256(_mm256_blendv_epi8(ac, bd, _mm256_set1_epi16(static_cast<short>(0xFF00))),
                       _mm256_set1_epi8(0x3F));
  // Each index to its range: 0..25 -> 0, 26..51 -> 1, 52..61 -> 2..11, 62 -> 12, 63 -> 13; the
  // range gives the offset from index to letter.
  const __m256i offsets =
      _mm256_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0,  //
                       'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0);
  const __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(indices, _mm256_set1_epi8(51)),
                                        _mm256_cmpgt_epi8(indices, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, range));
}

// The 32 bytes from 4 before p: the block's first twelve bytes stand at 4..15 of the low lane,
// the next twelve at 0..11 of the high lane.
BASE_AVX2 __m256i LoadEncodeBlockBehind(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4));
}

// The high nibble of each byte.
BASE_AVX2 __m256i HighNibbles(__m256i c) {
  return _mm256_and_si256(_mm256_srli_epi32(c, 4), _mm256_set1_epi8(0x0F));
}

// For each byte, the classes in which its low nibble makes a letter, looked up with the byte
// itself: a byte of 0x80 and above finds no class at all. Classes: 0x08 nibble 2, 0x40 nibble
// 3, 0x10 nibbles 4 and 6, 0x20 nibbles 5 and 7. The entries of nibbles B and F also carry
// 0x08 and 0x09 in their low bits, which LettersToValues uses to tell "+", "/", "K", "k", "O"
// and "o" from the other letters of their high nibble.
BASE_AVX2 __m256i LowClasses(__m256i c) {
  const __m256i classes = _mm256_setr_epi8(0x60, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,  //
                                           0x70, 0x70, 0x30, 0x18, 0x10, 0x10, 0x10, 0x19,  //
                                           0x60, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,  //
                                           0x70, 0x70, 0x30, 0x18, 0x10, 0x10, 0x10, 0x19);
  return _mm256_shuffle_epi8(classes, c);
}

// 1 when all 32 bytes are alphabet letters, else 0 (an int, so that blocks combine without a
// branch each). A byte's high nibble picks its class bit, 0x80 for the nibbles of no letter,
// which no low nibble holds; a letter's class bit is among the classes of its low nibble.
BASE_AVX2 int AllLetters(__m256i low, __m256i high) {
  const __m256i classOfHigh = _mm256_setr_epi8(-128, -128, 0x08, 0x40, 0x10, 0x20, 0x10, 0x20,  //
                                               -128, -128, -128, -128, -128, -128, -128, -128,  //
                                               -128, -128, 0x08, 0x40, 0x10, 0x20, 0x10, 0x20,  //
                                               -128, -128, -128, -128, -128, -128, -128, -128);
  return _mm256_testc_si256(low, _mm256_shuffle_epi8(classOfHigh, high));
}

// Letters to six-bit values, the letters not checked. The offset from letter to value is
// looked up with the high nibble xor the low bits of the byte's classes, which the check has
// already looked up (cheaper than comparing with "/"): they send the letters ending in B
// ("+", "K", "k") to slots 10, 12 and 14 and those ending in F ("/", "O", "o") to 11, 13 and
// 15, which hold no other letter.
BASE_AVX2 __m256i LettersToValues(__m256i c, __m256i low, __m256i high) {
  const __m256i offsets =
      _mm256_setr_epi8(0, 0, 0, 4, -65, -65, -71, -71, 0, 0, 19, 16, -65, -65, -71, -71,  //
                       0, 0, 0, 4, -65, -65, -71, -71, 0, 0, 19, 16, -65, -65, -71, -71);
  return _mm256_add_epi8(c, _mm256_shuffle_epi8(offsets, _mm256_xor_si256(high, low)));
}

// The 24 bytes of 8 groups of values in the low 24 bytes, in order.
BASE_AVX2 __m256i PackBlock(__m256i values) {
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  return _mm256_shuffle_epi8(words, pack);
}

// Stores the 24 bytes of a packed block and nothing beyond them.
BASE_AVX2 void StoreExactly(char* out, __m256i lanes) {
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
}

// Stores the 24 bytes of a packed block and 8 more, which the next block overwrites.
BASE_AVX2 void StoreSpilling(char* out, __m256i lanes) {
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

BASE_AVX2 __m256i LoadLetters(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

BASE_AVX2 size_t Base64EncodeBlocksAvx2(const unsigned char* src, size_t len, char* dest) {
  const __m256i spreadFront =
      _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                       1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i spreadBehind =
      _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                       1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  if (len < 28) return 0;
  // The first block loads its lanes apart; every later one loads once, from 4 bytes back.
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
  const __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), EncodeBlock(first, spreadFront));
  size_t done = 24;
  dest += 32;
  for (; len - done >= 4 * 24 + 4; done += 4 * 24, dest += 4 * 32) {
    const unsigned char* p = src + done;
    const __m256i a = EncodeBlock(LoadEncodeBlockBehind(p), spreadBehind);
    const __m256i b = EncodeBlock(LoadEncodeBlockBehind(p + 24), spreadBehind);
    const __m256i c = EncodeBlock(LoadEncodeBlockBehind(p + 48), spreadBehind);
    const __m256i d = EncodeBlock(LoadEncodeBlockBehind(p + 72), spreadBehind);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 64), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 96), d);
  }
  for (; len - done >= 28; done += 24, dest += 32) {
    const __m256i letters = EncodeBlock(LoadEncodeBlockBehind(src + done), spreadBehind);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), letters);
  }
  return done;
}

// One block's letters checked and turned into values; `bLetters` as AllLetters. The values are
// made before the check is taken, so that only they stay live up to the stores: the letters,
// nibbles and classes of four blocks kept as well do not fit in the 16 registers.
struct CBlock {
  __m256i values;
  int bLetters;
};

BASE_AVX2 CBlock CheckedValues(const char* p) {
  const __m256i letters = LoadLetters(p);
  const __m256i high = HighNibbles(letters), low = LowClasses(letters);
  return {LettersToValues(letters, low, high), AllLetters(low, high)};
}

BASE_AVX2 size_t Base64DecodeBlocksAvx2(const char* src, size_t groups, char* dest) {
  size_t done = 0;
  // Four blocks a step, all checked before any is stored; the single blocks below find the
  // block that holds a bad byte. Every store spills 8 bytes into the next block: a step's last
  // block waits for the next step to pass its check, whose first store covers the spill, and
  // is stored exactly only once the steps end (every step before the current one passed).
  __m256i pending = _mm256_setzero_si256();
  for (; groups - done >= 32; done += 32) {
    const char* p = src + 4 * done;
    const CBlock a = CheckedValues(p), b = CheckedValues(p + 32);
    const CBlock c = CheckedValues(p + 64), d = CheckedValues(p + 96);
    if ((a.bLetters & b.bLetters & c.bLetters & d.bLetters) == 0) break;
    char* out = dest + 3 * done;
    if (done > 0) StoreSpilling(out - 24, pending);
    StoreSpilling(out, PackBlock(a.values));
    StoreSpilling(out + 24, PackBlock(b.values));
    StoreSpilling(out + 48, PackBlock(c.values));
    pending = PackBlock(d.values);
  }
  if (done > 0) StoreExactly(dest + 3 * done - 24, pending);
  for (; groups - done >= 8; done += 8) {
    const CBlock block = CheckedValues(src + 4 * done);
    if (block.bLetters == 0) break;
    StoreExactly(dest + 3 * done, PackBlock(block.values));
  }
  return done;
}

}  // namespace Base::details

#else  // no x86-64: the dispatcher never selects these

namespace Base::details {

size_t Base64EncodeBlocksAvx2(const unsigned char*, size_t, char*) { return 0; }
size_t Base64DecodeBlocksAvx2(const char*, size_t, char*) { return 0; }

}  // namespace Base::details

#endif

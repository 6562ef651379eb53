// AVX2 blocks of the UTF-8 <-> UTF-32 transcoder. Compiled for every x86-64 build and only
// called after the CPU reported AVX2; each block takes well-formed text only, so whatever it
// leaves goes through the general code with the same result as the scalar path.
#include "platform/posix/UnicodeTranscodeAvx2.h"

#include "Base/Compiler.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <atomic>

#define BASE_AVX2 BASE_TARGET("avx2,popcnt")

namespace Base::platform {

namespace {

// The indices of the set lanes of an eight-lane mask in order, one per byte: the permutation
// that packs those lanes to the front.
constexpr uint64_t PackedLanes(unsigned iMask) {
  uint64_t packed = 0;
  for (unsigned i = 0, k = 0; i < 8; ++i) {
    if ((iMask >> i) & 1) packed |= uint64_t{i} << (8 * k++);
  }
  return packed;
}

struct CPackTable {
  uint64_t a[256];
  constexpr CPackTable() : a() {
    for (unsigned m = 0; m < 256; ++m) a[m] = PackedLanes(m);
  }
};
constexpr CPackTable kPack;

// Lane lengths of a group of four 32-bit lanes, from an 8-bit index: two bits a lane (the
// length less one, lane 0 lowest) for groups with four-byte forms.
constexpr unsigned PackedFormLength(unsigned iLengths, unsigned iLane) {
  return 1 + ((iLengths >> (2 * iLane)) & 3);
}

// For every index of a group of four lanes, the byte shuffle that packs their UTF-8 forms
// (first byte lowest in each lane) into one run, and the run's length.
struct CShuffleTable {
  alignas(16) uint8_t ctrl[256][16];
  uint8_t len[256];
  constexpr explicit CShuffleTable(unsigned (*laneLength)(unsigned, unsigned)) : ctrl(), len() {
    for (unsigned idx = 0; idx < 256; ++idx) {
      unsigned pos = 0;
      for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < laneLength(idx, i); ++j) {
          ctrl[idx][pos++] = static_cast<uint8_t>(4 * i + j);
        }
      }
      len[idx] = static_cast<uint8_t>(pos);
      for (; pos < 16; ++pos) ctrl[idx][pos] = 0x80;
    }
  }
};
// Groups below U+10000 index by their masks (the cheaper index), others by packed lengths.
constexpr CShuffleTable kShuffleBmp(&Utf8FormLength);
constexpr CShuffleTable kShuffleAny(&PackedFormLength);

// Bit i of a 4-bit mask moved to bit 2i: summing the spread masks of the lanes of at least
// two, three and four bytes gives the lane lengths less one.
constexpr uint8_t kSpread[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                 0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};

BASE_AVX2 inline __m256i Widen8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The character each of the eight bytes at p would start if it were a lead byte (of at most
// three bytes unless kFour), the bytes after it being its continuation bytes; lanes of other
// bytes hold values that are never used.
template <bool kFour>
BASE_AVX2 inline __m256i CodePoints8(const uint8_t* p) {
  const __m256i b0 = Widen8(p);
  const __m256i k3F = _mm256_set1_epi32(0x3F);
  const __m256i t1 = _mm256_and_si256(Widen8(p + 1), k3F);
  const __m256i t2 = _mm256_and_si256(Widen8(p + 2), k3F);
  const __m256i two =
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, _mm256_set1_epi32(0x1F)), 6), t1);
  const __m256i three = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, _mm256_set1_epi32(0x0F)), 12),
                      _mm256_slli_epi32(t1, 6)),
      t2);
  __m256i cp = _mm256_blendv_epi8(b0, two, _mm256_cmpgt_epi32(b0, _mm256_set1_epi32(0xBF)));
  cp = _mm256_blendv_epi8(cp, three, _mm256_cmpgt_epi32(b0, _mm256_set1_epi32(0xDF)));
  if (!kFour) return cp;
  const __m256i t3 = _mm256_and_si256(Widen8(p + 3), k3F);
  const __m256i four = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(b0, _mm256_set1_epi32(0x07)), 18),
                      _mm256_slli_epi32(t1, 12)),
      _mm256_or_si256(_mm256_slli_epi32(t2, 6), t3));
  return _mm256_blendv_epi8(cp, four, _mm256_cmpgt_epi32(b0, _mm256_set1_epi32(0xEF)));
}

// Stores the lanes of cp selected by mask, packed, at out; returns the end of what counts.
BASE_AVX2 inline wchar_t* PackStore(__m256i cp, unsigned mask, wchar_t* out) {
  const __m256i idx =
      _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.a[mask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(cp, idx));
  return out + BASE_POPCOUNT32(mask);
}

BASE_AVX2 inline __m256i Below(__m256i v, int iLimit) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(iLimit)), v);
}
BASE_AVX2 inline __m256i Above(__m256i v, int iLimit) {
  return _mm256_cmpgt_epi8(v, _mm256_set1_epi8(static_cast<char>(iLimit)));
}
BASE_AVX2 inline uint32_t Mask(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

BASE_AVX2 inline __m256i Equals(__m256i v, int iByte) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(iByte)));
}

// Decodes the characters that start in the first bytes of the 32 at *pp (v, with high the
// mask of its bytes of 0x80 and above; 35 bytes readable, room for 32 units), characters of
// four bytes only if kFour; advances both pointers past them. False, doing nothing, when the
// block holds anything else.
template <bool kFour>
BASE_AVX2 inline bool DecodeBlock(const uint8_t** pp, wchar_t** pOut, __m256i v, uint32_t high) {
  // Byte classes, the bytes compared as signed: 0x80..0xBF continue, 0xC2..0xDF lead two
  // bytes, 0xE0..0xEF three, 0xF0..0xF4 four; 0xC0, 0xC1 and 0xF5 and above never start a
  // character.
  const uint32_t cont = Mask(Below(v, -64));
  const uint32_t geE0 = Mask(Above(v, -33)) & high;
  const uint32_t lead4 = kFour ? Mask(Above(v, -17)) & high : 0;
  const uint32_t lead3 = geE0 & ~lead4;
  const uint32_t lead2 = high & ~cont & ~geE0;
  const uint32_t never = (Mask(Below(v, -62)) & lead2) | (kFour ? Mask(Above(v, -12)) & high : 0);
  const uint32_t expected = ((lead2 | lead3 | lead4) << 1) | ((lead3 | lead4) << 2) | (lead4 << 3);
  // The second byte narrows some leads: E0 takes A0..BF (shorter forms are overlong), ED
  // 80..9F (the rest are surrogates), F0 90..BF (overlong again), F4 80..8F (beyond U+10FFFF).
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(*pp + 1));
  __m256i narrowed = _mm256_or_si256(_mm256_and_si256(Equals(v, 0xE0), Below(next, -96)),
                                     _mm256_and_si256(Equals(v, 0xED), Above(next, -97)));
  if (kFour) {
    narrowed = _mm256_or_si256(narrowed, _mm256_and_si256(Equals(v, 0xF0), Below(next, -112)));
    narrowed = _mm256_or_si256(narrowed, _mm256_and_si256(Equals(v, 0xF4), Above(next, -113)));
  }
  if ((never | Mask(narrowed) | (expected ^ cont)) != 0) return false;
  // Characters starting in the window end inside the block; the continuation bytes right
  // after the window belong to them.
  constexpr unsigned kWindow = kFour ? 29 : 30;
  const uint32_t starts = ~cont & ((1u << kWindow) - 1);
  const uint8_t* p = *pp;
  wchar_t* out = *pOut;
  out = PackStore(CodePoints8<kFour>(p), starts & 0xFF, out);
  out = PackStore(CodePoints8<kFour>(p + 8), (starts >> 8) & 0xFF, out);
  out = PackStore(CodePoints8<kFour>(p + 16), (starts >> 16) & 0xFF, out);
  out = PackStore(CodePoints8<kFour>(p + 24), starts >> 24, out);
  *pp = p + kWindow + BASE_CTZ32(~(cont >> kWindow));
  *pOut = out;
  return true;
}

bool CpuHasAvx2() {
  // A host's static constructor may get here before the CPU model is filled in.
  BASE_CPU_INIT();
  return BASE_CPU_SUPPORTS("avx2") && BASE_CPU_SUPPORTS("popcnt");
}

std::atomic<bool> g_bAvx2Enabled{true};

}  // namespace

bool Avx2TranscodeSupported() {
  static const bool s_bCpu = CpuHasAvx2();
  return s_bCpu && g_bAvx2Enabled.load(std::memory_order_relaxed);
}

void EnableAvx2TranscodeForTest(bool bEnable) {
  g_bAvx2Enabled.store(bEnable, std::memory_order_relaxed);
}

BASE_AVX2 void DecodeUtf8Avx2(const uint8_t** pp, const uint8_t* end, wchar_t** pOut,
                              const wchar_t* outEnd) {
  const uint8_t* p = *pp;
  wchar_t* out = *pOut;
  while (end - p >= 35 && outEnd - out >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint32_t high = Mask(v);
    if (high == 0) {
      for (int k = 0; k < 32; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), Widen8(p + k));
      p += 32;
      out += 32;
      continue;
    }
    const bool bFour = (Mask(Above(v, -17)) & high) != 0;
    if (!(bFour ? DecodeBlock<true>(&p, &out, v, high) : DecodeBlock<false>(&p, &out, v, high)))
      break;
  }
  *pp = p;
  *pOut = out;
}

BASE_AVX2 char* EncodeUtf32Avx2(const wchar_t** pp, const wchar_t* end, char* out) {
  const wchar_t* p = *pp;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  unsigned iAsciiStreak = 0;
  while (end - p >= 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i surrogate =
        _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(static_cast<int>(0xFFFFF800u))),
                           _mm256_set1_epi32(0xD800));
    const __m256i beyond = _mm256_cmpgt_epi32(_mm256_srli_epi32(c, 16), _mm256_set1_epi32(0x10));
    const __m256i odd = _mm256_or_si256(surrogate, beyond);
    if (!_mm256_testz_si256(odd, odd)) break;
    const __m256i atLeastTwo = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
    const unsigned two = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(atLeastTwo)));
    // All-ASCII groups in a row, counted without a branch: in mixed text such groups come and
    // go at random, and the general step below encodes them as well. After two in a row whole
    // runs of 32 ASCII units are narrowed at once.
    iAsciiStreak = (iAsciiStreak + 1) * static_cast<unsigned>(two == 0);
    if (iAsciiStreak >= 2) {
      const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(c, c), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, kOrder)));
      p += 8;
      out += 8;
      while (end - p >= 32) {
        const __m256i* q = reinterpret_cast<const __m256i*>(p);
        const __m256i a0 = _mm256_loadu_si256(q), a1 = _mm256_loadu_si256(q + 1);
        const __m256i a2 = _mm256_loadu_si256(q + 2), a3 = _mm256_loadu_si256(q + 3);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3));
        if (!_mm256_testz_si256(any, _mm256_set1_epi32(~0x7F))) break;
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(a0, a1), _mm256_packus_epi32(a2, a3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutevar8x32_epi32(bytes, kOrder));
        p += 32;
        out += 32;
      }
      continue;
    }
    const __m256i isThree = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
    const __m256i isFour = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0xFFFF));
    const unsigned three = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(isThree)));
    const unsigned four = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(isFour)));
    const __m256i k3F = _mm256_set1_epi32(0x3F);
    const __m256i k80 = _mm256_set1_epi32(0x80);
    const __m256i low6 = _mm256_or_si256(_mm256_and_si256(c, k3F), k80);
    const __m256i mid6 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 6), k3F), k80);
    const __m256i twoForm =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0xC0)),
                        _mm256_slli_epi32(low6, 8));
    const __m256i threeForm =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 12), _mm256_set1_epi32(0xE0)),
                        _mm256_or_si256(_mm256_slli_epi32(mid6, 8), _mm256_slli_epi32(low6, 16)));
    __m256i forms = _mm256_blendv_epi8(c, twoForm, atLeastTwo);
    forms = _mm256_blendv_epi8(forms, threeForm, isThree);
    const CShuffleTable* table = &kShuffleBmp;
    unsigned lo = (two & 0xF) | ((three & 0xF) << 4);
    unsigned hi = (two >> 4) | (three & 0xF0);
    if (four != 0) {
      const __m256i high6 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 12), k3F), k80);
      const __m256i fourForm = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 18), _mm256_set1_epi32(0xF0)),
                          _mm256_slli_epi32(high6, 8)),
          _mm256_or_si256(_mm256_slli_epi32(mid6, 16), _mm256_slli_epi32(low6, 24)));
      forms = _mm256_blendv_epi8(forms, fourForm, isFour);
      table = &kShuffleAny;
      lo = kSpread[two & 0xF] + kSpread[three & 0xF] + kSpread[four & 0xF];
      hi = kSpread[two >> 4] + kSpread[three >> 4] + kSpread[four >> 4];
    }
    const __m256i ctrl = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table->ctrl[lo]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(table->ctrl[hi])), 1);
    const __m256i bytes = _mm256_shuffle_epi8(forms, ctrl);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    out += table->len[lo];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(bytes, 1));
    out += table->len[hi];
    p += 8;
  }
  *pp = p;
  return out;
}

}  // namespace Base::platform

#else

namespace Base::platform {

bool Avx2TranscodeSupported() { return false; }
void EnableAvx2TranscodeForTest(bool) {}
void DecodeUtf8Avx2(const uint8_t**, const uint8_t*, wchar_t**, const wchar_t*) {}
char* EncodeUtf32Avx2(const wchar_t**, const wchar_t*, char* out) { return out; }

}  // namespace Base::platform

#endif

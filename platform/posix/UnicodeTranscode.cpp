#include "platform/posix/UnicodeTranscode.h"

#include "Base/Compiler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/posix/UnicodeTranscodeAvx2.h"

namespace Base::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = 0xFFFFFFFF;

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this platform");

// Decodes the sequence at p (p < end) and sets *pLen to the bytes it takes. A broken sequence
// yields kInvalid and takes its maximal subpart: the lead byte and every continuation byte that
// could still have belonged to a well-formed sequence, so decoding restarts at the first byte
// that could not.
inline char32_t DecodeStep(const uint8_t* p, const uint8_t* end, size_t* pLen) {
  const uint8_t b = p[0];
  const size_t avail = static_cast<size_t>(end - p);
  if (b >= 0xC2 && b <= 0xDF) {
    if (avail >= 2 && (p[1] & 0xC0) == 0x80) {
      *pLen = 2;
      return (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    *pLen = 1;
    return kInvalid;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
    const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
    if (avail < 2 || p[1] < lo || p[1] > hi) {
      *pLen = 1;
      return kInvalid;
    }
    if (avail < 3 || (p[2] & 0xC0) != 0x80) {
      *pLen = 2;
      return kInvalid;
    }
    *pLen = 3;
    return (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
    const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
    if (avail < 2 || p[1] < lo || p[1] > hi) {
      *pLen = 1;
      return kInvalid;
    }
    if (avail < 3 || (p[2] & 0xC0) != 0x80) {
      *pLen = 2;
      return kInvalid;
    }
    if (avail < 4 || (p[3] & 0xC0) != 0x80) {
      *pLen = 3;
      return kInvalid;
    }
    *pLen = 4;
    return (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
           (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
  // A stray continuation byte, C0, C1 or F5..FF.
  *pLen = 1;
  return kInvalid;
}

// First byte at or after p that is not ASCII, or end.
inline const uint8_t* AsciiBytesEnd(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + BASE_CTZ32(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    const uint64_t high = word & 0x8080808080808080ULL;
    if (high != 0) return p + BASE_CTZ64(high) / 8;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

// Sinks of the UTF-8 decoder: Put takes one character, Ascii a run of ASCII bytes.
struct CCountUtf32 {
  size_t n = 0;
  size_t Units() const { return n; }
  void Put(char32_t) { ++n; }
  void Ascii(const uint8_t*, size_t iCount) { n += iCount; }
};

struct CCountUtf16 {
  size_t n = 0;
  size_t Units() const { return n; }
  void Put(char32_t c) { n += c > 0xFFFF ? 2 : 1; }
  void Ascii(const uint8_t*, size_t iCount) { n += iCount; }
};

struct CWriteUtf32 {
  wchar_t* const begin;
  wchar_t* p = begin;
  size_t Units() const { return static_cast<size_t>(p - begin); }
  void Put(char32_t c) { *p++ = static_cast<wchar_t>(c); }
  void Ascii(const uint8_t* s, size_t iCount) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= iCount; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i lo = _mm_unpacklo_epi8(v, zero);
      const __m128i hi = _mm_unpackhi_epi8(v, zero);
      __m128i* d = reinterpret_cast<__m128i*>(p + i);
      _mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
    }
#endif
    for (; i < iCount; ++i) p[i] = static_cast<wchar_t>(s[i]);
    p += iCount;
  }
};

struct CWriteUtf16 {
  char16_t* const begin;
  char16_t* p = begin;
  size_t Units() const { return static_cast<size_t>(p - begin); }
  void Put(char32_t c) {
    if (c <= 0xFFFF) {
      *p++ = static_cast<char16_t>(c);
      return;
    }
    c -= 0x10000;
    *p++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *p++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  void Ascii(const uint8_t* s, size_t iCount) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= iCount; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i* d = reinterpret_cast<__m128i*>(p + i);
      _mm_storeu_si128(d, _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(d + 1, _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < iCount; ++i) p[i] = static_cast<char16_t>(s[i]);
    p += iCount;
  }
};

template <bool kFast, typename Sink>
void DecodeUtf8(const char* pText, size_t iLength, Sink& sink) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pText);
  const uint8_t* const end = p + iLength;
  while (p < end) {
    if (*p < 0x80) {
      const uint8_t* q = kFast ? AsciiBytesEnd(p, end) : p + 1;
      sink.Ascii(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    size_t len = 0;
    const char32_t c = DecodeStep(p, end, &len);
    sink.Put(c == kInvalid ? kReplacement : c);
    p += len;
  }
}

// ---- Encoding to UTF-8 ----------------------------------------------------------------------

inline uint32_t UnitValue(wchar_t c) { return static_cast<uint32_t>(c); }
inline uint32_t UnitValue(char16_t c) { return c; }

// First unit at or after p that is not ASCII, or end.
template <typename Unit>
inline const Unit* AsciiUnitsEnd(const Unit* p, const Unit* end) {
#if defined(__SSE2__)
  constexpr size_t kPerBlock = 16 / sizeof(Unit);
  const __m128i high = sizeof(Unit) == 4 ? _mm_set1_epi32(~0x7F) : _mm_set1_epi16(~0x7F);
  while (static_cast<size_t>(end - p) >= kPerBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
      break;
    p += kPerBlock;
  }
#endif
  while (p < end && UnitValue(*p) < 0x80) ++p;
  return p;
}

struct CCountUtf8 {
  size_t n = 0;
  size_t Units() const { return n; }
  template <typename Unit>
  void Ascii(const Unit*, size_t iCount) {
    n += iCount;
  }
  void Put(char32_t c) { n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
};

struct CWriteUtf8 {
  char* const begin;
  char* p = begin;
  size_t Units() const { return static_cast<size_t>(p - begin); }
  template <typename Unit>
  void Ascii(const Unit* s, size_t iCount) {
    size_t i = 0;
#if defined(__SSE2__)
    if (sizeof(Unit) == 4) {
      for (; i + 8 <= iCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
        const __m128i w = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(w, w));
      }
    } else {
      for (; i + 8 <= iCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(a, a));
      }
    }
#endif
    for (; i < iCount; ++i) p[i] = static_cast<char>(UnitValue(s[i]));
    p += iCount;
  }
  void Put(char32_t c) {
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
};

// Reads one character from UTF-16 or UTF-32 units at p (p < end), joining a surrogate pair and
// replacing a lone surrogate or a value beyond U+10FFFF. Sets *pLen to the units taken.
template <typename Unit>
inline char32_t ReadUnits(const Unit* p, const Unit* end, size_t* pLen) {
  const uint32_t c = UnitValue(p[0]);
  *pLen = 1;
  if (c - 0xD800 < 0x800) {
    if (c < 0xDC00 && end - p >= 2 && UnitValue(p[1]) - 0xDC00 < 0x400) {
      *pLen = 2;
      return 0x10000 + ((c - 0xD800) << 10) + (UnitValue(p[1]) - 0xDC00);
    }
    return kReplacement;
  }
  return c <= 0x10FFFF ? c : kReplacement;
}

template <bool kFast, typename Unit, typename Sink>
void ReadWide(const Unit* p, size_t iLength, Sink& sink) {
  const Unit* const end = p + iLength;
  while (p < end) {
    if (UnitValue(*p) < 0x80) {
      const Unit* q = kFast ? AsciiUnitsEnd(p, end) : p + 1;
      sink.Ascii(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    size_t len = 0;
    sink.Put(ReadUnits(p, end, &len));
    p += len;
  }
}

// ---- One-pass conversions into a string ----------------------------------------------------

// Decodes well-formed UTF-8 from *pp into *pOut until a character starts at or after stop, the
// text ends or an ill-formed sequence starts; advances both. The output must hold at least one
// unit per remaining non-continuation byte, up to outEnd.
void DecodeWellFormed(const uint8_t** pp, const uint8_t* stop, const uint8_t* end, wchar_t** pOut,
                      const wchar_t* outEnd) {
  const uint8_t* p = *pp;
  wchar_t* out = *pOut;
  while (p < stop) {
#if defined(__SSE2__)
    if (p[0] < 0x80 && end - p >= 16 && outEnd - out >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
      const size_t k = mask == 0 ? 16 : static_cast<size_t>(BASE_CTZ32(mask));
      if (k != 0) {
        // All 16 widened bytes are stored; those past k are overwritten by what follows.
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        __m128i* d = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
        p += k;
        out += k;
        continue;
      }
    }
#endif
    const uint32_t b = p[0];
    if (b < 0x80) {
      *out++ = static_cast<wchar_t>(b);
      ++p;
      continue;
    }
    const size_t avail = static_cast<size_t>(end - p);
    if ((b & 0xF0) == 0xE0 && avail >= 3) {
      const uint32_t c1 = p[1] ^ 0x80, c2 = p[2] ^ 0x80;
      const uint32_t c = ((b & 0x0F) << 12) | (c1 << 6) | c2;
      if ((c1 | c2) < 0x40 && c >= 0x800 && c - 0xD800 >= 0x800) {
        *out++ = static_cast<wchar_t>(c);
        p += 3;
        continue;
      }
    } else if ((b & 0xE0) == 0xC0 && avail >= 2) {
      const uint32_t c1 = p[1] ^ 0x80;
      if (c1 < 0x40 && b >= 0xC2) {
        *out++ = static_cast<wchar_t>(((b & 0x1F) << 6) | c1);
        p += 2;
        continue;
      }
    } else if ((b & 0xF8) == 0xF0 && avail >= 4) {
      const uint32_t c1 = p[1] ^ 0x80, c2 = p[2] ^ 0x80, c3 = p[3] ^ 0x80;
      const uint32_t c = ((b & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
      if ((c1 | c2 | c3) < 0x40 && c >= 0x10000 && c <= 0x10FFFF) {
        *out++ = static_cast<wchar_t>(c);
        p += 4;
        continue;
      }
    }
    break;
  }
  *pp = p;
  *pOut = out;
}

// Decodes UTF-8 into out, which has room for one unit per byte (no byte gives more), and
// returns the end of what it wrote. The AVX2 blocks take what they can; the rest of a block
// they refuse goes through the SSE2 and scalar steps.
wchar_t* DecodeIntoRoom(const uint8_t* p, const uint8_t* end, wchar_t* out) {
  const wchar_t* const outEnd = out + (end - p);
  const bool bAvx2 = Avx2TranscodeSupported();
  while (p < end) {
    const uint8_t* stop = end;
    if (bAvx2) {
      DecodeUtf8Avx2(&p, end, &out, outEnd);
      stop = end - p > 32 ? p + 32 : end;
    }
    DecodeWellFormed(&p, stop, end, &out, outEnd);
    if (p >= stop) continue;
    size_t len = 0;
    const char32_t c = DecodeStep(p, end, &len);
    *out++ = static_cast<wchar_t>(c == kInvalid ? kReplacement : c);
    p += len;
  }
  return out;
}

#if defined(__SSE2__)
inline __m128i LoadFour(const wchar_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadFour(const char16_t* p) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_setzero_si128());
}

// Encodes four units below U+10000 (no surrogates) without a branch per character: every lane
// gets its 1-, 2- and 3-byte forms, the right one is selected, and the lanes are written one
// after the other with 4-byte stores, each advancing by its own length. False, writing nothing,
// when a unit needs four bytes. *pOut needs room for 16 bytes.
template <typename Unit>
inline bool EncodeFourBmp(const Unit* p, char** pOut) {
  const __m128i c = LoadFour(p);
  __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(c, _mm_set1_epi32(static_cast<int>(0xFFFFF800u))),
                                _mm_set1_epi32(0xD800));
  if (sizeof(Unit) == 4) {
    odd = _mm_or_si128(odd, _mm_cmpgt_epi32(c, _mm_set1_epi32(0xFFFF)));
    odd = _mm_or_si128(odd, _mm_cmplt_epi32(c, _mm_setzero_si128()));
  }
  if (_mm_movemask_epi8(odd) != 0) return false;
  const __m128i k3F = _mm_set1_epi32(0x3F);
  const __m128i low6 = _mm_or_si128(_mm_and_si128(c, k3F), _mm_set1_epi32(0x80));
  const __m128i mid6 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 6), k3F), _mm_set1_epi32(0x80));
  const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0xC0)),
                                   _mm_slli_epi32(low6, 8));
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
                   _mm_or_si128(_mm_slli_epi32(mid6, 8), _mm_slli_epi32(low6, 16)));
  const __m128i atLeastTwo = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F));
  const __m128i isThree = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7FF));
  __m128i forms = _mm_or_si128(_mm_and_si128(atLeastTwo, two), _mm_andnot_si128(atLeastTwo, c));
  forms = _mm_or_si128(_mm_and_si128(isThree, three), _mm_andnot_si128(isThree, forms));
  // Lane lengths from the two masks; the forms leave the register lane by lane.
  const unsigned two4 = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(atLeastTwo)));
  const unsigned three4 = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(isThree)));
  // Offsets of lanes 1..3 and the total length, packed one per byte, for every pair of masks:
  // the four stores then do not wait on each other.
  static constexpr struct COffsets {
    uint32_t a[256];
    constexpr COffsets() : a() {
      for (unsigned idx = 0; idx < 256; ++idx) {
        unsigned pos = 0;
        uint32_t packed = 0;
        for (unsigned i = 0; i < 4; ++i) {
          if (i > 0) packed |= pos << (8 * (i - 1));
          pos += Utf8FormLength(idx, i);
        }
        a[idx] = packed | (pos << 24);
      }
    }
  } kOffsets;
  const uint32_t offsets = kOffsets.a[two4 | (three4 << 4)];
  char* const out = *pOut;
  const auto put = [&](__m128i lane, unsigned iAt) {
    const uint32_t form = static_cast<uint32_t>(_mm_cvtsi128_si32(lane));
    std::memcpy(out + iAt, &form, 4);  // little-endian: the first byte lands first
  };
  put(forms, 0);
  put(_mm_shuffle_epi32(forms, 0x55), offsets & 0xFF);
  put(_mm_shuffle_epi32(forms, 0xAA), (offsets >> 8) & 0xFF);
  put(_mm_shuffle_epi32(forms, 0xFF), (offsets >> 16) & 0xFF);
  *pOut = out + (offsets >> 24);
  return true;
}

// Narrows sixteen units when all are ASCII; false, writing nothing, otherwise.
inline bool AsciiSixteen(const wchar_t* p, char* out) {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
  const __m128i c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
  const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)),
                                        _mm_setzero_si128())) != 0xFFFF)
    return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  return true;
}

inline bool AsciiSixteen(const char16_t* p, char* out) {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(~0x7F)),
                                        _mm_setzero_si128())) != 0xFFFF)
    return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  return true;
}
#endif

// Encodes UTF-16 or UTF-32 text into output with room for four bytes per unit (which no unit
// or pair exceeds). Groups of four characters below U+10000 go through branch-free encoding;
// after two all-ASCII groups in a row, whole blocks of sixteen ASCII units are narrowed at once;
// anything else takes the general step one character at a time. Returns the end of the output.
template <typename Unit>
char* EncodeUnits(const Unit* p, const Unit* end, char* out) {
  // All-ASCII groups in a row, counted without a branch, so that mixed text, where such groups
  // come and go at random, does not pay a mispredicted jump for each of them.
  unsigned iAsciiStreak = 0;
  const bool bAvx2 = sizeof(Unit) == sizeof(wchar_t) && Avx2TranscodeSupported();
  CWriteUtf8 sink{out};
  while (p < end) {
    if constexpr (sizeof(Unit) == sizeof(wchar_t)) {
      if (bAvx2) {
        // Eight units at a time until a group holds a unit to replace or half a pair; that
        // group goes one character at a time.
        const wchar_t* q = reinterpret_cast<const wchar_t*>(p);
        sink.p = EncodeUtf32Avx2(&q, reinterpret_cast<const wchar_t*>(end), sink.p);
        p = reinterpret_cast<const Unit*>(q);
        for (const Unit* stop = end - p > 8 ? p + 8 : end; p < stop;) {
          size_t len = 0;
          sink.Put(ReadUnits(p, end, &len));
          p += len;
        }
        continue;
      }
    }
#if defined(__SSE2__)
    if (end - p >= 4) {
      char* const groupStart = sink.p;
      if (EncodeFourBmp(p, &sink.p)) {
        p += 4;
        iAsciiStreak = (iAsciiStreak + 1) * static_cast<unsigned>(sink.p - groupStart == 4);
        if (iAsciiStreak >= 2) {
          while (end - p >= 16 && AsciiSixteen(p, sink.p)) {
            p += 16;
            sink.p += 16;
          }
        }
        continue;
      }
    }
#endif
    size_t len = 0;
    sink.Put(ReadUnits(p, end, &len));
    p += len;
  }
  return sink.p;
}

template <bool kFast, typename Sink>
size_t RunUtf8(const char* pText, size_t iLength, Sink sink) {
  DecodeUtf8<kFast>(pText, iLength, sink);
  return sink.Units();
}

template <bool kFast, typename Unit, typename Sink>
size_t RunWide(const Unit* pText, size_t iLength, Sink sink) {
  ReadWide<kFast>(pText, iLength, sink);
  return sink.Units();
}

}  // namespace

size_t Utf8ToUtf32Length(const char* pText, size_t iLength) {
  return RunUtf8<true>(pText, iLength, CCountUtf32{});
}
size_t Utf8ToUtf32(const char* pText, size_t iLength, wchar_t* pOut) {
  return RunUtf8<true>(pText, iLength, CWriteUtf32{pOut});
}
size_t Utf8ToUtf32Scalar(const char* pText, size_t iLength, wchar_t* pOut) {
  return RunUtf8<false>(pText, iLength, CWriteUtf32{pOut});
}
size_t Utf8ToUtf16Length(const char* pText, size_t iLength) {
  return RunUtf8<true>(pText, iLength, CCountUtf16{});
}
size_t Utf8ToUtf16(const char* pText, size_t iLength, char16_t* pOut) {
  return RunUtf8<true>(pText, iLength, CWriteUtf16{pOut});
}
size_t Utf32ToUtf8Length(const wchar_t* pText, size_t iLength) {
  return RunWide<true>(pText, iLength, CCountUtf8{});
}
size_t Utf32ToUtf8(const wchar_t* pText, size_t iLength, char* pOut) {
  return RunWide<true>(pText, iLength, CWriteUtf8{pOut});
}
size_t Utf32ToUtf8Scalar(const wchar_t* pText, size_t iLength, char* pOut) {
  return RunWide<false>(pText, iLength, CWriteUtf8{pOut});
}
size_t Utf16ToUtf8Length(const char16_t* pText, size_t iLength) {
  return RunWide<true>(pText, iLength, CCountUtf8{});
}
size_t Utf16ToUtf8(const char16_t* pText, size_t iLength, char* pOut) {
  return RunWide<true>(pText, iLength, CWriteUtf8{pOut});
}

size_t Utf32ToUtf16Length(const wchar_t* pText, size_t iLength) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < iLength; i += len)
    n += ReadUnits(pText + i, pText + iLength, &len) > 0xFFFF ? 2 : 1;
  return n;
}

size_t Utf32ToUtf16(const wchar_t* pText, size_t iLength, char16_t* pOut) {
  CWriteUtf16 sink{pOut};
  for (size_t i = 0, len = 0; i < iLength; i += len)
    sink.Put(ReadUnits(pText + i, pText + iLength, &len));
  return sink.Units();
}

size_t Utf16ToUtf32Length(const char16_t* pText, size_t iLength) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < iLength; i += len, ++n)
    ReadUnits(pText + i, pText + iLength, &len);
  return n;
}

size_t Utf16ToUtf32(const char16_t* pText, size_t iLength, wchar_t* pOut) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < iLength; i += len)
    pOut[n++] = static_cast<wchar_t>(ReadUnits(pText + i, pText + iLength, &len));
  return n;
}

size_t Utf8ValidPrefix(const char* pText, size_t iLength) {
  const uint8_t* const begin = reinterpret_cast<const uint8_t*>(pText);
  const uint8_t* const end = begin + iLength;
  const uint8_t* p = begin;
  while (p < end) {
    if (*p < 0x80) {
      p = AsciiBytesEnd(p, end);
      continue;
    }
    size_t len = 0;
    if (DecodeStep(p, end, &len) == kInvalid) break;
    p += len;
  }
  return static_cast<size_t>(p - begin);
}

void Utf8ToWideString(const char* pText, size_t iLength, std::wstring* pOut) {
  // Room for one unit per byte holds any result, so one pass decodes over what *pOut held
  // (no fill where it was long enough already) and trims.
  if (pOut->size() < iLength) pOut->resize(iLength);
  const uint8_t* const p = reinterpret_cast<const uint8_t*>(pText);
  wchar_t* const begin = &(*pOut)[0];
  const size_t n = static_cast<size_t>(DecodeIntoRoom(p, p + iLength, begin) - begin);
  pOut->resize(n);
  // Text mostly of multi-byte characters leaves much of that room unused: give back a lot.
  constexpr size_t kSlackKept = size_t{1} << 20;
  if (iLength - n > kSlackKept && n < iLength / 2) pOut->shrink_to_fit();
}

constexpr size_t kEncodeBlock = 16384;

// Encodes block by block from *pOut's unit iDone on: each block is given room for its longest
// form over what *pOut already holds, so nothing is counted first and only growth is filled;
// the end is trimmed once.
template <typename Unit>
void EncodeFrom(const Unit* pText, size_t iLength, size_t iDone, std::string* pOut) {
  for (size_t i = 0; i < iLength;) {
    size_t n = std::min(iLength - i, kEncodeBlock);
    // Never split a surrogate pair between two blocks.
    if (i + n < iLength && n > 1 && (UnitValue(pText[i + n - 1]) & ~0x3FFu) == 0xD800) --n;
    if (pOut->size() < iDone + 4 * n) pOut->resize(iDone + 4 * n);
    char* const out = &(*pOut)[iDone];
    iDone += static_cast<size_t>(EncodeUnits(pText + i, pText + i + n, out) - out);
    i += n;
  }
  pOut->resize(iDone);
}

void Utf32ToUtf8String(const wchar_t* pText, size_t iLength, std::string* pOut) {
  // Room for the text as ASCII plus the slack of one block, so that ASCII text never grows
  // twice; first, as a failure here leaves *pOut as it was.
  pOut->reserve(iLength + 3 * std::min<size_t>(iLength, kEncodeBlock));
  EncodeFrom(pText, iLength, 0, pOut);
}

void AppendUtf16AsUtf8(const char16_t* pText, size_t iLength, std::string* pOut) {
  EncodeFrom(pText, iLength, pOut->size(), pOut);
}

}  // namespace Base::platform

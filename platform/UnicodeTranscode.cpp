#include "platform/UnicodeTranscode.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    const uint64_t high = word & 0x8080808080808080ULL;
    if (high != 0) return p + __builtin_ctzll(high) / 8;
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

}  // namespace Base::platform

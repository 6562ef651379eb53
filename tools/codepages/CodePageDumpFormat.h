// The text form in which a code page's conversions are dumped, shared by the Windows program
// that dumps the system's functions (CodePageDump.cpp) and the test that compares the POSIX
// backend's tables with that dump line for line.
//
// Lines (hexadecimal; units and bytes separated by blanks; "-" for nothing):
//   info DEFAULTBYTES UNICODEDEFAULT LEADRANGES
//   b BYTE: UNITS                 one byte alone
//   p LEAD TRAIL: UNITS           a lead byte and any second byte
//   w UNIT: BYTES                 one UTF-16 unit alone (surrogates included)
//   s UNIT UNIT: BYTES            a surrogate pair and other two-unit texts
// A conversion whose sizing call (no output buffer) counts differently from what it writes has
// " !count=N" appended.
#pragma once

#include <cstdio>
#include <string>

namespace codepagedump {

// What one conversion wrote and what its sizing call counted.
template <typename Text>
struct CResult {
  Text text;
  size_t iCount = 0;
};

inline std::string Hex(unsigned iValue, int iDigits) {
  char sz[16];
  std::snprintf(sz, sizeof(sz), "%0*X", iDigits, iValue);
  return sz;
}

template <typename Text>
std::string Values(const CResult<Text>& result, int iDigits) {
  std::string s;
  for (const auto c : result.text) {
    if (!s.empty()) s += ' ';
    s += Hex(static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(c)>>(c)), iDigits);
  }
  if (s.empty()) s = "-";
  if (result.iCount != result.text.size()) s += " !count=" + std::to_string(result.iCount);
  return s;
}

// Writes every line through emit(std::string) (no line end). decode(bytes) gives a
// CResult<std::u16string>, encode(units) a CResult<std::string>, isLead(byte) whether a byte
// starts a pair; info is the text after "info ".
template <typename Decode, typename Encode, typename IsLead, typename Emit>
void Dump(const std::string& info, Decode decode, Encode encode, IsLead isLead, Emit emit) {
  emit("info " + info);
  for (unsigned b = 0; b < 256; ++b) {
    emit("b " + Hex(b, 2) + ": " + Values(decode(std::string(1, static_cast<char>(b))), 4));
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (!isLead(b)) continue;
    for (unsigned t = 0; t < 256; ++t) {
      const std::string pair = {static_cast<char>(b), static_cast<char>(t)};
      emit("p " + Hex(b, 2) + " " + Hex(t, 2) + ": " + Values(decode(pair), 4));
    }
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    emit("w " + Hex(u, 4) + ": " + Values(encode(std::u16string(1, static_cast<char16_t>(u))), 2));
  }
  static const char16_t kPairs[][2] = {{0xD83D, 0xDE00}, {0xD800, 0xDC00}, {0xDBFF, 0xDFFF},
                                       {0xD800, 0x0041}, {0x0041, 0xDC00}, {0xDC00, 0xD800},
                                       {0xD800, 0xD800}, {0xD840, 0xDC0B}};
  for (const auto& pair : kPairs) {
    emit("s " + Hex(pair[0], 4) + " " + Hex(pair[1], 4) + ": " +
         Values(encode(std::u16string(pair, 2)), 2));
  }
}

// The info text: the default bytes (one or two), the default character and the lead ranges.
template <typename IsLead>
std::string Info(unsigned iDefaultCode, unsigned iDefaultUnit, IsLead isLead) {
  std::string s = iDefaultCode > 0xFF
                      ? Hex(iDefaultCode >> 8, 2) + " " + Hex(iDefaultCode & 0xFF, 2)
                      : Hex(iDefaultCode, 2);
  s += " " + Hex(iDefaultUnit, 4);
  for (unsigned b = 0; b < 256; ++b) {
    if (!isLead(b) || (b > 0 && isLead(b - 1))) continue;
    unsigned e = b;
    while (e < 255 && isLead(e + 1)) ++e;
    s += " " + Hex(b, 2) + "-" + Hex(e, 2);
  }
  return s;
}

}  // namespace codepagedump

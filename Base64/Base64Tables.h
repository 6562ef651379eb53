// Lookup tables shared by the Base64 encoders and decoders.
#pragma once

#include <array>
#include <cstdint>

namespace Base::details {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kBase64Pad = '=';

// A decode-table entry for a byte that is not an alphabet letter ("=" included). Any group
// holding one ORs to this value or more; real groups stay below 0x01000000.
inline constexpr uint32_t kBase64BadGroup = 0x01FFFFFF;

// Six-bit value of each byte, -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> MakeBase64Values() {
  std::array<int8_t, 256> values{};
  for (int i = 0; i < 256; ++i) values[i] = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return values;
}
inline constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

struct CBase64EncodeTables {
  char top[256];  // letter of the byte's top six bits
  char low[256];  // letter of the byte's low six bits
};

constexpr CBase64EncodeTables MakeBase64EncodeTables() {
  CBase64EncodeTables tables{};
  for (int i = 0; i < 256; ++i) {
    tables.top[i] = kBase64Alphabet[i >> 2];
    tables.low[i] = kBase64Alphabet[i & 0x3F];
  }
  return tables;
}
inline constexpr CBase64EncodeTables kBase64Encode = MakeBase64EncodeTables();

// The two letters of every 12-bit value, first letter in the low byte: two table reads encode
// three bytes.
struct CBase64PairTable {
  uint16_t pair[4096];
};

constexpr CBase64PairTable MakeBase64PairTable() {
  CBase64PairTable table{};
  for (int i = 0; i < 4096; ++i) {
    table.pair[i] =
        static_cast<uint16_t>(static_cast<unsigned char>(kBase64Alphabet[i >> 6]) |
                              (static_cast<unsigned char>(kBase64Alphabet[i & 0x3F]) << 8));
  }
  return table;
}
inline constexpr CBase64PairTable kBase64Pairs = MakeBase64PairTable();

// One table per position in a group of four characters: the character's six bits already in
// their place within the three output bytes, as they lie in a little-endian 32-bit word.
struct CBase64DecodeTables {
  uint32_t pos[4][256];
};

constexpr CBase64DecodeTables MakeBase64DecodeTables() {
  CBase64DecodeTables tables{};
  for (int c = 0; c < 256; ++c) {
    const int v = kBase64Values[c];
    if (v < 0) {
      for (auto& table : tables.pos) table[c] = kBase64BadGroup;
      continue;
    }
    const uint32_t u = static_cast<uint32_t>(v);
    tables.pos[0][c] = u << 2;
    tables.pos[1][c] = (u >> 4) | ((u & 0x0F) << 12);
    tables.pos[2][c] = ((u >> 2) << 8) | ((u & 0x03) << 22);
    tables.pos[3][c] = u << 16;
  }
  return tables;
}
inline constexpr CBase64DecodeTables kBase64Decode = MakeBase64DecodeTables();

// The OR of the four characters' entries: the group's three bytes in the low 24 bits of a
// little-endian word, or kBase64BadGroup or more when a character is not an alphabet letter.
inline uint32_t DecodeBase64Group(const char* src) {
  const CBase64DecodeTables& t = kBase64Decode;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  return t.pos[0][p[0]] | t.pos[1][p[1]] | t.pos[2][p[2]] | t.pos[3][p[3]];
}

}  // namespace Base::details

// The Windows code pages that this backend converts byte for byte as Windows' own
// MultiByteToWideChar and WideCharToMultiByte do with flags 0 and no default character: the
// ANSI pages 874, 932, 936, 949, 950 and 1250 to 1258, and the OEM, EBCDIC, Mac, KOI8, ISO-8859,
// US-ASCII, Johab, EUC-JP and Wansung pages of LegacyCodePages(). The tables were taken from
// those functions by tools/codepages/generate.py and are built into the library
// (platform/posix/codepages/).
//
// Decoding: each byte, or each lead byte with the byte after it, gives one UTF-16 unit; what
// Windows finds invalid gives what Windows gives (the page's default character, or a
// private-use character for a byte the page leaves unassigned); a lead byte at the end of the
// text, or before a NUL, gives the page's default character alone. So a text never yields more
// units than it has bytes.
//
// Encoding: each UTF-16 unit gives its bytes, a character the page lacks Windows' best-fit
// bytes or else the default character "?"; a surrogate (paired or not) is such a character, so
// a character beyond the BMP gives two "?". Nothing is dropped. A unit never gives more than
// two bytes.
//
// Pure functions over tables built once at first use; safe from any thread. This file needs no
// OS call, so the Windows tests compile it too and compare it with the system's functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Base::platform {

class CLegacyCodePage {
 public:
  // Reads a table in the text form generate.py writes; null when the text is not one.
  static std::unique_ptr<CLegacyCodePage> Parse(const char* pszTable);

  unsigned CodePage() const { return m_iCodePage; }
  bool IsLeadByte(unsigned char b) const { return m_rowOf[b] >= 0; }
  // The default byte(s) of the encoder (a lead byte << 8 | trail byte for two), and the default
  // character of the decoder.
  unsigned DefaultCode() const { return m_iDefaultCode; }
  char16_t DefaultUnit() const { return m_iDefaultUnit; }

  // The UTF-16 units the bytes give (at most iLength).
  size_t Utf16Length(const char* pText, size_t iLength) const;
  // Writes them to pOut (room for iLength units); returns how many were written. With
  // pRead, the text goes on after iLength bytes: a lead byte in the last place is left for the
  // next call, and *pRead says how many bytes were read.
  size_t ToUtf16(const char* pText, size_t iLength, char16_t* pOut, size_t* pRead = nullptr) const;
  // The same into UTF-32 (every unit a table gives is a BMP character, none a surrogate).
  size_t ToUtf32(const char* pText, size_t iLength, char32_t* pOut) const;

  // The bytes the UTF-16 units give (at most 2 * iLength)...
  size_t BytesLength(const char16_t* pText, size_t iLength) const;
  // ...written to pOut (room for 2 * iLength bytes); returns how many were written.
  size_t FromUtf16(const char16_t* pText, size_t iLength, char* pOut) const;
  // The same for UTF-32 text: a character beyond the BMP counts as its two surrogates, a value
  // beyond U+10FFFF as U+FFFD (at most 4 bytes a unit).
  size_t BytesLength(const char32_t* pText, size_t iLength) const;
  size_t FromUtf32(const char32_t* pText, size_t iLength, char* pOut) const;

 private:
  CLegacyCodePage() = default;
  bool ReadLine(const std::string& strLine);
  bool Finish();

  // Calls out(index, unit) for each unit; the bytes read go to *pRead when it is given (a lead
  // byte in the last place then stays unread).
  template <typename Out>
  size_t Decode(const unsigned char* p, size_t iLength, Out out, size_t* pRead = nullptr) const;
  // Appends the bytes of one UTF-16 unit at pOut; returns the new end.
  char* Put(uint32_t iUnit, char* pOut) const {
    const uint16_t iCode = m_encode[iUnit];
    if (iCode > 0xFF) *pOut++ = static_cast<char>(iCode >> 8);
    *pOut++ = static_cast<char>(iCode);
    return pOut;
  }
  size_t Width(uint32_t iUnit) const { return m_encode[iUnit] > 0xFF ? 2 : 1; }

  unsigned m_iCodePage = 0;
  uint16_t m_iDefaultCode = '?';   // WideCharToMultiByte's default byte(s)
  char16_t m_iDefaultUnit = u'?';  // MultiByteToWideChar's default character
  char16_t m_single[256] = {};     // each byte alone
  int16_t m_rowOf[256] = {};       // per byte: its row in m_rows, -1 when not a lead byte
  std::vector<char16_t> m_rows;    // 256 units per lead byte
  std::vector<uint16_t> m_encode;  // per UTF-16 unit: a byte, or lead << 8 | trail
  std::vector<bool> m_encodeSet;   // while reading: units that the table sets explicitly
  bool m_bAsciiSame = false;       // bytes 0x00 to 0x7F are the characters U+0000 to U+007F
};

// The page's table; null when codePage is not one of the pages converted here.
const CLegacyCodePage* FindLegacyCodePage(unsigned codePage);

// The code pages that FindLegacyCodePage knows, in rising order.
const std::vector<unsigned>& LegacyCodePages();

}  // namespace Base::platform

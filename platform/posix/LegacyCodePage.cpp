#include "platform/posix/LegacyCodePage.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace Base::platform {

namespace {

// In a lead byte's row: the lead byte counts alone and the next byte is read again (Windows
// does so before a NUL). U+FFFF is a noncharacter that no table gives.
constexpr char16_t kSplit = 0xFFFF;

bool ParseHex(const std::string& strText, uint32_t* pValue) {
  if (strText.empty() || strText.size() > 8) return false;
  char* pEnd = nullptr;
  const unsigned long iValue = std::strtoul(strText.c_str(), &pEnd, 16);
  if (*pEnd != '\0') return false;
  *pValue = static_cast<uint32_t>(iValue);
  return true;
}

bool ParseCount(const std::string& strText, uint32_t* pValue) {
  if (strText.empty() || strText.size() > 5) return false;
  char* pEnd = nullptr;
  const unsigned long iValue = std::strtoul(strText.c_str(), &pEnd, 10);
  if (*pEnd != '\0' || iValue == 0) return false;
  *pValue = static_cast<uint32_t>(iValue);
  return true;
}

// Appends the values of one run token ("XXXX", "XXXX+N", "XXXX*N") to *pValues.
bool AppendRun(const std::string& strToken, std::vector<char16_t>* pValues) {
  const size_t iSign = strToken.find_first_of("+*");
  uint32_t iFirst = 0;
  uint32_t iCount = 1;
  if (!ParseHex(strToken.substr(0, iSign), &iFirst) || iFirst > 0xFFFF) return false;
  if (iSign != std::string::npos && !ParseCount(strToken.substr(iSign + 1), &iCount)) return false;
  const bool bRising = iSign != std::string::npos && strToken[iSign] == '+';
  if (bRising && iFirst + iCount - 1 > 0xFFFF) return false;
  for (uint32_t i = 0; i < iCount; ++i) {
    pValues->push_back(static_cast<char16_t>(bRising ? iFirst + i : iFirst));
  }
  return true;
}

}  // namespace

std::unique_ptr<CLegacyCodePage> CLegacyCodePage::Parse(const char* pszTable) {
  std::unique_ptr<CLegacyCodePage> page(new CLegacyCodePage());
  std::memset(page->m_rowOf, -1, sizeof(page->m_rowOf));
  std::istringstream stream(pszTable);
  // Continuation lines start with a blank: join them to the line they continue.
  std::string strLine;
  std::string strPending;
  while (std::getline(stream, strLine)) {
    if (!strLine.empty() && strLine[0] == ' ') {
      strPending += strLine;
      continue;
    }
    if (!strPending.empty() && !page->ReadLine(strPending)) return nullptr;
    strPending = strLine;
  }
  if (!strPending.empty() && !page->ReadLine(strPending)) return nullptr;
  if (!page->Finish()) return nullptr;
  return page;
}

bool CLegacyCodePage::ReadLine(const std::string& strLine) {
  std::istringstream stream(strLine);
  std::string strKind;
  stream >> strKind;
  std::vector<std::string> tokens;
  for (std::string strToken; stream >> strToken;) tokens.push_back(strToken);
  uint32_t iValue = 0;
  if (strKind == "page") {
    if (tokens.size() != 1 || !ParseCount(tokens[0], &iValue)) return false;
    m_iCodePage = iValue;
    return true;
  }
  if (strKind == "default") {
    uint32_t iUnit = 0;
    if (tokens.size() != 2 || !ParseHex(tokens[0], &iValue) || !ParseHex(tokens[1], &iUnit) ||
        iValue > 0xFFFF || iUnit > 0xFFFF) {
      return false;
    }
    m_iDefaultCode = static_cast<uint16_t>(iValue);
    m_iDefaultUnit = static_cast<char16_t>(iUnit);
    return true;
  }
  if (strKind == "single" || strKind == "lead") {
    size_t iFirst = 0;
    if (strKind == "lead") {
      if (tokens.empty() || !ParseHex(tokens[0], &iValue) || iValue > 0xFF ||
          m_rowOf[iValue] >= 0) {
        return false;
      }
      m_rowOf[iValue] = static_cast<int16_t>(m_rows.size() / 256);
      iFirst = 1;
    }
    std::vector<char16_t> values;
    for (size_t i = iFirst; i < tokens.size(); ++i) {
      if (!AppendRun(tokens[i], &values)) return false;
    }
    if (values.size() != 256) return false;
    if (strKind == "single") {
      std::copy(values.begin(), values.end(), m_single);
    } else {
      m_rows.insert(m_rows.end(), values.begin(), values.end());
    }
    return true;
  }
  if (strKind == "encode") {
    // The natural mapping is laid first (Finish), so the exceptions wait until then.
    m_encodeSet.assign(0x10000, false);
    m_encode.assign(0x10000, 0);
    for (const std::string& strToken : tokens) {
      const size_t iEq = strToken.find('=');
      if (iEq == std::string::npos) return false;
      const std::string strUnits = strToken.substr(0, iEq);
      const size_t iPlus = strUnits.find('+');
      uint32_t iUnit = 0;
      uint32_t iCount = 1;
      uint32_t iCode = 0;
      if (!ParseHex(strUnits.substr(0, iPlus), &iUnit) ||
          (iPlus != std::string::npos && !ParseCount(strUnits.substr(iPlus + 1), &iCount)) ||
          !ParseHex(strToken.substr(iEq + 1), &iCode) || iUnit + iCount > 0x10000 ||
          iCode + iCount - 1 > 0xFFFF) {
        return false;
      }
      for (uint32_t i = 0; i < iCount; ++i) {
        m_encode[iUnit + i] = static_cast<uint16_t>(iCode + i);
        m_encodeSet[iUnit + i] = true;
      }
    }
    return true;
  }
  return strKind == "end" && tokens.empty();
}

// Lays the natural mapping under the exceptions read: each unit takes the first byte sequence
// that decodes to it (single bytes first, then the pairs in order), any other the default.
bool CLegacyCodePage::Finish() {
  if (m_iCodePage == 0 || m_encode.size() != 0x10000) return false;
  std::vector<bool> natural(0x10000, false);
  auto offer = [&](char16_t iUnit, uint16_t iCode) {
    if (natural[iUnit]) return;
    natural[iUnit] = true;
    if (!m_encodeSet[iUnit]) m_encode[iUnit] = iCode;
  };
  for (unsigned b = 0; b < 256; ++b) {
    if (m_rowOf[b] < 0) offer(m_single[b], static_cast<uint16_t>(b));
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (m_rowOf[b] < 0) continue;
    const char16_t* pRow = &m_rows[static_cast<size_t>(m_rowOf[b]) * 256];
    for (unsigned t = 0; t < 256; ++t) {
      if (pRow[t] != kSplit) offer(pRow[t], static_cast<uint16_t>(b << 8 | t));
    }
  }
  for (uint32_t u = 0; u < 0x10000; ++u) {
    if (!natural[u] && !m_encodeSet[u]) m_encode[u] = m_iDefaultCode;
  }
  m_encodeSet.clear();
  m_encodeSet.shrink_to_fit();
  m_bAsciiSame = true;
  for (unsigned b = 0; b < 0x80; ++b) {
    if (m_single[b] != b || m_rowOf[b] >= 0) m_bAsciiSame = false;
  }
  return true;
}

template <typename Out>
size_t CLegacyCodePage::Decode(const unsigned char* p, size_t iLength, Out out,
                               size_t* pRead) const {
  const unsigned char* const pBegin = p;
  const unsigned char* const pEnd = p + iLength;
  size_t iUnits = 0;
  if (m_rows.empty()) {
    for (; p < pEnd; ++p) out(iUnits++, m_single[*p]);
    if (pRead != nullptr) *pRead = iLength;
    return iUnits;
  }
  while (p < pEnd) {
    const unsigned b = *p;
    if (b < 0x80 && m_bAsciiSame) {
      // Runs of ASCII, common in settings and log text, eight bytes at a time.
      for (uint64_t x; pEnd - p >= 8; p += 8) {
        std::memcpy(&x, p, 8);
        if ((x & 0x8080808080808080ULL) != 0) break;
        for (int i = 0; i < 8; ++i) out(iUnits++, static_cast<char16_t>(p[i]));
      }
      while (p < pEnd && *p < 0x80) out(iUnits++, static_cast<char16_t>(*p++));
      continue;
    }
    const int iRow = m_rowOf[b];
    if (iRow < 0) {
      out(iUnits++, m_single[b]);
      ++p;
      continue;
    }
    if (pEnd - p < 2) {
      if (pRead != nullptr) break;  // the trail byte comes with the next piece
      out(iUnits++, m_single[b]);
      ++p;
      continue;
    }
    const char16_t iUnit = m_rows[static_cast<size_t>(iRow) * 256 + p[1]];
    if (iUnit == kSplit) {
      out(iUnits++, m_single[b]);
      ++p;
      continue;
    }
    out(iUnits++, iUnit);
    p += 2;
  }
  if (pRead != nullptr) *pRead = static_cast<size_t>(p - pBegin);
  return iUnits;
}

size_t CLegacyCodePage::Utf16Length(const char* pText, size_t iLength) const {
  if (m_rows.empty()) return iLength;
  return Decode(reinterpret_cast<const unsigned char*>(pText), iLength, [](size_t, char16_t) {});
}

size_t CLegacyCodePage::ToUtf16(const char* pText, size_t iLength, char16_t* pOut,
                                size_t* pRead) const {
  return Decode(
      reinterpret_cast<const unsigned char*>(pText), iLength,
      [pOut](size_t i, char16_t iUnit) { pOut[i] = iUnit; }, pRead);
}

size_t CLegacyCodePage::ToUtf32(const char* pText, size_t iLength, char32_t* pOut) const {
  return Decode(reinterpret_cast<const unsigned char*>(pText), iLength,
                [pOut](size_t i, char16_t iUnit) { pOut[i] = iUnit; });
}

size_t CLegacyCodePage::BytesLength(const char16_t* pText, size_t iLength) const {
  if (m_rows.empty()) return iLength;
  size_t iBytes = 0;
  for (size_t i = 0; i < iLength; ++i) iBytes += Width(pText[i]);
  return iBytes;
}

size_t CLegacyCodePage::FromUtf16(const char16_t* pText, size_t iLength, char* pOut) const {
  char* p = pOut;
  for (size_t i = 0; i < iLength; ++i) p = Put(pText[i], p);
  return static_cast<size_t>(p - pOut);
}

namespace {

// A UTF-32 value as the UTF-16 units Windows would hand over: itself, or its two surrogates;
// U+FFFD for a value no UTF-16 text can hold.
template <typename OnUnit>
void AsUtf16(char32_t c, OnUnit onUnit) {
  if (c < 0x10000) {
    onUnit(static_cast<uint32_t>(c));
  } else if (c <= 0x10FFFF) {
    onUnit(0xD800 + ((c - 0x10000) >> 10));
    onUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    onUnit(0xFFFD);
  }
}

}  // namespace

size_t CLegacyCodePage::BytesLength(const char32_t* pText, size_t iLength) const {
  size_t iBytes = 0;
  for (size_t i = 0; i < iLength; ++i) {
    AsUtf16(pText[i], [&](uint32_t iUnit) { iBytes += Width(iUnit); });
  }
  return iBytes;
}

size_t CLegacyCodePage::FromUtf32(const char32_t* pText, size_t iLength, char* pOut) const {
  char* p = pOut;
  for (size_t i = 0; i < iLength; ++i) {
    AsUtf16(pText[i], [&](uint32_t iUnit) { p = Put(iUnit, p); });
  }
  return static_cast<size_t>(p - pOut);
}

namespace {

// The tables, each a raw string literal generated into platform/posix/codepages/.
struct CTableText {
  unsigned iCodePage;
  const char* pszText;
};

constexpr CTableText kTables[] = {
#include "platform/posix/codepages/CodePageList.inc"
};
constexpr size_t kTableCount = sizeof(kTables) / sizeof(kTables[0]);

// Each table is read at the first call that needs it and kept for the process's life.
struct CLoaded {
  std::once_flag once;
  std::unique_ptr<CLegacyCodePage> page;
};

}  // namespace

const CLegacyCodePage* FindLegacyCodePage(unsigned codePage) {
  static CLoaded s_loaded[kTableCount];
  for (size_t i = 0; i < kTableCount; ++i) {
    if (kTables[i].iCodePage != codePage) continue;
    CLoaded& loaded = s_loaded[i];
    std::call_once(loaded.once, [&] {
      loaded.page = CLegacyCodePage::Parse(kTables[i].pszText);
      if (loaded.page && loaded.page->CodePage() != codePage) loaded.page.reset();
    });
    return loaded.page.get();
  }
  return nullptr;
}

const std::vector<unsigned>& LegacyCodePages() {
  static const std::vector<unsigned> s_pages = [] {
    std::vector<unsigned> pages;
    for (const CTableText& table : kTables) pages.push_back(table.iCodePage);
    return pages;
  }();
  return s_pages;
}

}  // namespace Base::platform

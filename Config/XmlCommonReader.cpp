// The fast reader of settings documents. It accepts only what it can check completely against
// XML 1.0 and expat's reading of it, and hands everything else back: a document it accepts
// gives the same tree as expat gives, and any document it is unsure of goes to expat, so a
// broken file reads as broken exactly as before.
#include <cstring>

#include "Config/XmlTree.h"

namespace Base::platform::details {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

constexpr bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bytes that stand for themselves in a run of text, comment or attribute value: printable
// ASCII except the few each kind has to look at, and the blanks a run may hold.
enum : unsigned char { kInText = 1, kInComment = 2, kInValue = 4, kInName = 8 };
struct CByteClasses {
  unsigned char classes[256] = {};
  constexpr CByteClasses() {
    for (int c = 0x20; c < 0x80; ++c) {
      classes[c] = kInText | kInComment | kInValue;
    }
    for (int c : {'\t', '\n', '\r'}) classes[c] = kInText | kInComment;
    classes[static_cast<int>('<')] = kInComment;
    classes[static_cast<int>('&')] = kInComment;
    classes[static_cast<int>(']')] = kInComment | kInValue;
    classes[static_cast<int>('-')] = kInText | kInValue;
    classes[static_cast<int>('"')] = kInText | kInComment;
    classes[static_cast<int>('\'')] = kInText | kInComment;
    for (int c = 0; c < 0x80; ++c) {
      if (IsNameChar(static_cast<char>(c))) classes[c] |= kInName;
    }
  }
};
constexpr CByteClasses kBytes;

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero when some byte of x is below n (exact for words without high bits).
uint64_t AnyBelow(uint64_t x, unsigned n) { return (x - kOnes * n) & ~x & kHighs; }
uint64_t AnyEqual(uint64_t x, unsigned char c) { return AnyBelow(x ^ (kOnes * c), 1); }

// Whether none of the eight bytes of x needs a look: printable ASCII and none of the stops
// the run's class has (the bytes that end a run of it, apart from controls and non-ASCII).
uint64_t NeedsLook(uint64_t x, unsigned char iClass) {
  uint64_t iLook = (x & kHighs) | AnyBelow(x, 0x20);
  if (iClass == kInComment) return iLook | AnyEqual(x, '-');
  iLook |= AnyEqual(x, '<') | AnyEqual(x, '&');
  if (iClass == kInText) return iLook | AnyEqual(x, ']');
  return iLook | AnyEqual(x, '"') | AnyEqual(x, '\'');
}

// The end of the run of bytes of class iClass from p on: eight at a time while no byte needs a
// look, then one by one.
const char* SkipRun(const char* p, const char* pEnd, unsigned char iClass) {
  for (uint64_t x; pEnd - p >= 8; p += 8) {
    std::memcpy(&x, p, 8);
    if (NeedsLook(x, iClass) != 0) break;
  }
  while (p < pEnd && (kBytes.classes[static_cast<unsigned char>(*p)] & iClass) != 0) ++p;
  return p;
}

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the UTF-8 form of a character that IsXmlChar accepts.
void AppendUtf8(uint32_t c, std::string* pOut) {
  if (c < 0x80) {
    *pOut += static_cast<char>(c);
  } else if (c < 0x800) {
    *pOut += static_cast<char>(0xC0 | (c >> 6));
    *pOut += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *pOut += static_cast<char>(0xE0 | (c >> 12));
    *pOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *pOut += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *pOut += static_cast<char>(0xF0 | (c >> 18));
    *pOut += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *pOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *pOut += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class CCommonReader {
 public:
  CCommonReader(const std::string& strBytes, bool bEncodingGiven, CXmlTree* pTree)
      : m_pBegin(strBytes.data()),
        m_p(strBytes.data()),
        m_pEnd(strBytes.data() + strBytes.size()),
        m_bEncodingGiven(bEncodingGiven),
        m_tree(*pTree),
        m_builder(pTree) {}

  bool Read() {
    if (StartsWith("\xEF\xBB\xBF")) return false;
    if (StartsWith("<?xml") && !Declaration()) return false;
    if (!Misc()) return false;
    if (!StartsWith("<") || m_pEnd - m_p < 2 || !IsNameStart(m_p[1])) return false;
    if (!Element()) return false;
    return Misc() && m_p == m_pEnd;
  }

 private:
  bool StartsWith(const char* psz) const {
    const size_t n = std::strlen(psz);
    return static_cast<size_t>(m_pEnd - m_p) >= n && std::memcmp(m_p, psz, n) == 0;
  }
  bool Skip(const char* psz) {
    if (!StartsWith(psz)) return false;
    m_p += std::strlen(psz);
    return true;
  }
  // Skips blanks; true when there was at least one.
  bool Blanks() {
    const char* p = m_p;
    while (p < m_pEnd && IsBlank(*p)) ++p;
    const bool bAny = p != m_p;
    m_p = p;
    return bAny;
  }
  bool Name() {
    const char* p = m_p;
    if (p >= m_pEnd || !IsNameStart(*p)) return false;
    while (++p < m_pEnd && (kBytes.classes[static_cast<unsigned char>(*p)] & kInName) != 0) {
    }
    m_p = p;
    // A name that goes on beyond ASCII is left to expat.
    return p >= m_pEnd || static_cast<unsigned char>(*p) < 0x80;
  }
  bool Eq() {
    Blanks();
    if (m_p >= m_pEnd || *m_p != '=') return false;
    ++m_p;
    Blanks();
    return true;
  }
  // A quoted value of the declaration that equals one of the texts given (case as given).
  bool DeclValue(const char* pszA, const char* pszB) {
    if (m_p >= m_pEnd || (*m_p != '"' && *m_p != '\'')) return false;
    const char cQuote = *m_p++;
    const char* pStart = m_p;
    while (m_p < m_pEnd && *m_p != cQuote) ++m_p;
    if (m_p >= m_pEnd) return false;
    const std::string strValue(pStart, m_p++);
    return strValue == pszA || (pszB != nullptr && strValue == pszB);
  }
  bool EncodingValue() {
    if (m_p >= m_pEnd || (*m_p != '"' && *m_p != '\'')) return false;
    const char cQuote = *m_p++;
    const char* pStart = m_p;
    while (m_p < m_pEnd && *m_p != cQuote) ++m_p;
    if (m_p >= m_pEnd || m_p == pStart) return false;
    const std::string strValue(pStart, m_p++);
    if (!((strValue[0] >= 'a' && strValue[0] <= 'z') || (strValue[0] >= 'A' && strValue[0] <= 'Z')))
      return false;
    for (char c : strValue) {
      if (!IsNameChar(c) || c == ':') return false;
    }
    if (m_bEncodingGiven) return true;
    return strValue.size() == 5 && (strValue[0] | 0x20) == 'u' && (strValue[1] | 0x20) == 't' &&
           (strValue[2] | 0x20) == 'f' && strValue[3] == '-' && strValue[4] == '8';
  }
  // <?xml version="1.0" [encoding="..."] [standalone="yes|no"] ?>, nothing else.
  bool Declaration() {
    m_p += 5;
    if (!Blanks() || !Skip("version") || !Eq() || !DeclValue("1.0", nullptr)) return false;
    bool bBlank = Blanks();
    if (bBlank && StartsWith("encoding")) {
      m_p += 8;
      if (!Eq() || !EncodingValue()) return false;
      bBlank = Blanks();
    }
    if (bBlank && StartsWith("standalone")) {
      m_p += 10;
      if (!Eq() || !DeclValue("yes", "no")) return false;
      Blanks();
    }
    return Skip("?>");
  }
  // One character of text at m_p: true and past it when it is an XML character (a multi-byte
  // one in valid UTF-8). U+FFFE and U+FFFF, which the first test lets through, are refused.
  bool Char() {
    const auto c = static_cast<unsigned char>(*m_p);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++m_p;
      return true;
    }
    uint32_t iCode = 0;
    int iMore = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      iCode = c & 0x1F;
      iMore = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      iCode = c & 0x0F;
      iMore = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      iCode = c & 0x07;
      iMore = 3;
    } else {
      return false;
    }
    if (m_pEnd - m_p <= iMore) return false;
    for (int i = 1; i <= iMore; ++i) {
      const auto t = static_cast<unsigned char>(m_p[i]);
      if ((t & 0xC0) != 0x80) return false;
      iCode = iCode << 6 | (t & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (iCode < kLeast[iMore] || !IsXmlChar(iCode)) return false;
    m_p += iMore + 1;
    return true;
  }
  // A reference after "&": the predefined entities and character references, appended to
  // pValue when given.
  bool Reference(std::string* pValue) {
    ++m_p;
    struct CEntity {
      const char* pszName;
      char c;
    };
    static constexpr CEntity kEntities[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    for (const CEntity& entity : kEntities) {
      if (Skip(entity.pszName)) {
        if (pValue != nullptr) *pValue += entity.c;
        return true;
      }
    }
    if (!Skip("#")) return false;
    const bool bHex = Skip("x");
    uint32_t iCode = 0;
    const char* pDigits = m_p;
    for (; m_p < m_pEnd && *m_p != ';'; ++m_p) {
      const char c = *m_p;
      uint32_t iDigit;
      if (c >= '0' && c <= '9') {
        iDigit = static_cast<uint32_t>(c - '0');
      } else if (bHex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        iDigit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        return false;
      }
      iCode = iCode * (bHex ? 16 : 10) + iDigit;
      if (iCode > 0x10FFFF) return false;
    }
    if (m_p >= m_pEnd || m_p == pDigits || !IsXmlChar(iCode)) return false;
    ++m_p;
    if (pValue != nullptr) AppendUtf8(iCode, pValue);
    return true;
  }
  // "<!--" up to "-->", without "--" inside.
  bool Comment() {
    m_p += 4;
    while (m_p < m_pEnd) {
      m_p = SkipRun(m_p, m_pEnd, kInComment);
      if (m_p >= m_pEnd) return false;
      if (*m_p == '-' && m_pEnd - m_p >= 2 && m_p[1] == '-') {
        if (m_pEnd - m_p < 3 || m_p[2] != '>') return false;
        m_p += 3;
        return true;
      }
      if (*m_p == '-') {
        ++m_p;
      } else if (!Char()) {
        return false;
      }
    }
    return false;
  }
  // Blanks and comments outside the root element.
  bool Misc() {
    for (;;) {
      Blanks();
      if (!StartsWith("<!--")) return true;
      if (!Comment()) return false;
    }
  }
  // An attribute value after its opening quote, resolved and normalised into strText.
  bool AttributeValue(char cQuote, CXmlSpan* pSpan) {
    std::string& strText = m_tree.strText;
    pSpan->iBegin = static_cast<uint32_t>(strText.size());
    while (m_p < m_pEnd && *m_p != cQuote) {
      const char* pRun = SkipRun(m_p, m_pEnd, kInValue);
      if (pRun != m_p) {  // quotes end a run, so the closing one is never passed
        strText.append(m_p, static_cast<size_t>(pRun - m_p));
        m_p = pRun;
        continue;
      }
      const char c = *m_p;
      if (c == '<') return false;
      if (c == '&') {
        if (!Reference(&strText)) return false;
      } else if (c == '\t' || c == '\n') {
        strText += ' ';
        ++m_p;
      } else if (c == '\r') {
        // A line end of CR LF (or CR alone) is one line feed, and so one blank.
        strText += ' ';
        ++m_p;
        if (m_p < m_pEnd && *m_p == '\n') ++m_p;
      } else {
        const char* pChar = m_p;
        if (!Char()) return false;
        strText.append(pChar, static_cast<size_t>(m_p - pChar));
      }
    }
    if (m_p >= m_pEnd) return false;
    ++m_p;
    pSpan->iLength = static_cast<uint32_t>(strText.size()) - pSpan->iBegin;
    return true;
  }
  // The attributes of the element just started; false for a repeated name.
  bool Attributes(bool* pbEmpty) {
    for (;;) {
      const bool bBlank = Blanks();
      if (Skip("/>")) {
        *pbEmpty = true;
        return true;
      }
      if (Skip(">")) {
        *pbEmpty = false;
        return true;
      }
      if (!bBlank) return false;
      const char* pName = m_p;
      if (!Name()) return false;
      const size_t iNameLength = static_cast<size_t>(m_p - pName);
      if (!Eq() || m_p >= m_pEnd || (*m_p != '"' && *m_p != '\'')) return false;
      const char cQuote = *m_p++;
      CXmlAttribute attribute;
      attribute.name = m_tree.Append(pName, iNameLength);
      if (!AttributeValue(cQuote, &attribute.value)) return false;
      const CXmlElement& element = m_tree.elements.back();
      for (size_t i = element.iFirstAttribute; i < m_tree.attributes.size(); ++i) {
        if (m_tree.Equals(m_tree.attributes[i].name, pName, iNameLength)) return false;
      }
      m_tree.attributes.push_back(attribute);
    }
  }
  bool StartTag() {
    const char* pTag = m_p++;
    const char* pName = m_p;
    if (!Name()) return false;
    m_builder.StartElement(pName, static_cast<size_t>(m_p - pName),
                           static_cast<size_t>(pTag - m_pBegin));
    bool bEmpty = false;
    if (!Attributes(&bEmpty)) return false;
    m_builder.EndStartTag(static_cast<size_t>(m_p - pTag));
    if (bEmpty) m_builder.EndElement();
    return true;
  }
  bool EndTag() {
    m_p += 2;
    const char* pName = m_p;
    if (!Name()) return false;
    const CXmlSpan& open = m_builder.OpenName();
    if (!m_tree.Equals(open, pName, static_cast<size_t>(m_p - pName))) return false;
    Blanks();
    if (!Skip(">")) return false;
    m_builder.EndElement();
    return true;
  }
  // The root element with everything inside it.
  bool Element() {
    if (!StartTag()) return false;
    while (m_builder.InElement()) {
      if (m_p >= m_pEnd) return false;
      const char c = *m_p;
      if (c == '<') {
        if (m_pEnd - m_p < 2) return false;
        const char cNext = m_p[1];
        bool bOk = false;
        if (cNext == '/') {
          bOk = EndTag();
        } else if (cNext == '!') {
          bOk = StartsWith("<!--") && Comment();
        } else {
          bOk = StartTag();
        }
        if (!bOk) return false;
      } else if (c == '&') {
        if (!Reference(nullptr)) return false;
      } else if (c == ']') {
        if (StartsWith("]]>")) return false;
        ++m_p;
      } else if ((kBytes.classes[static_cast<unsigned char>(c)] & kInText) != 0) {
        m_p = SkipRun(m_p, m_pEnd, kInText);
      } else if (!Char()) {
        return false;
      }
    }
    return true;
  }

  const char* const m_pBegin;
  const char* m_p;
  const char* const m_pEnd;
  const bool m_bEncodingGiven;
  CXmlTree& m_tree;
  CXmlTreeBuilder m_builder;
};

}  // namespace

bool ReadCommonXml(const std::string& strBytes, bool bEncodingGiven, CXmlTree* pTree) {
  if (strBytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  CCommonReader reader(strBytes, bEncodingGiven, pTree);
  if (reader.Read()) return true;
  pTree->Clear();
  return false;
}

}  // namespace Base::platform::details

#include "Config/XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Config/XmlEncoding.h"
#include "Config/XmlTree.h"
#include "platform/CodePage.h"
#include "platform/WholeFile.h"

namespace Base::platform {
namespace {

using details::CXmlAttribute;
using details::CXmlElement;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The byte at i of the start tag that begins at iTagBegin, as markup: the byte itself, or '\0'
// where a legacy code page reads it as part of the character before it. A lead byte takes the
// byte after it as its trail byte even where that makes no valid character, so a broken lead
// byte right before a quote, a blank or "=" hides it from the parser, and the walk must skip it
// too. Only an ASCII byte right after one above 0x7F can be such a trail byte; for it, the run
// of bytes before it that may belong to one character with it is converted as the document was.
// The run starts after an ASCII byte that ends a character in every such page: any but a digit
// (which a four-byte GB18030 character holds second), or a digit after ASCII. Each run is
// converted once per byte after it, so a walk stays linear in the tag.
char MarkupAt(const Base::details::CTextEncoding& encoding, const std::string& s, size_t iTagBegin,
              size_t i) {
  const auto high = [&s](size_t k) { return static_cast<unsigned char>(s[k]) >= 0x80; };
  const char c = s[i];
  if (encoding.kind != Base::details::CTextEncoding::kCodePage || i <= iTagBegin || high(i) ||
      !high(i - 1)) {
    return c;
  }
  size_t iRun = i - 1;
  while (iRun > iTagBegin && (high(iRun - 1) || (s[iRun - 1] >= '0' && s[iRun - 1] <= '9' &&
                                                 iRun - 1 > iTagBegin && high(iRun - 2)))) {
    --iRun;
  }
  std::string strUtf8;
  if (!MultiByteToMultiByte(encoding.iCodePage, kCodePageUtf8, s.data() + iRun, i + 1 - iRun,
                            &strUtf8) ||
      strUtf8.empty() || strUtf8.back() != c) {
    return '\0';
  }
  return c;
}

// The value as it may stand between the quotes: markup characters and the blanks that
// attribute normalisation would turn into spaces are written as character references.
std::string EscapeValue(const std::string& strValue, char cQuote) {
  std::string strOut;
  strOut.reserve(strValue.size());
  for (char c : strValue) {
    switch (c) {
      case '&':
        strOut += "&amp;";
        break;
      case '<':
        strOut += "&lt;";
        break;
      case '\t':
        strOut += "&#9;";
        break;
      case '\n':
        strOut += "&#10;";
        break;
      case '\r':
        strOut += "&#13;";
        break;
      default:
        if (c == cQuote) {
          strOut += cQuote == '"' ? "&quot;" : "&apos;";
        } else {
          strOut += c;
        }
    }
  }
  return strOut;
}

}  // namespace

bool CXmlDocument::Load(const std::string& strPath) {
  std::string strBytes;
  if (!ReadWholeFile(strPath, strBytes)) {
    Clear();
    return false;
  }
  return LoadFromBytes(std::move(strBytes));
}

bool CXmlDocument::LoadFromBytes(std::string strBytes) { return LoadSwapping(strBytes); }

namespace {

// The bytes of a legacy code page in UTF-8, converted a piece at a time, each piece ending
// before a "<": a broken lead byte right before markup cannot take the "<" as its trail byte,
// whatever the system's converter makes of it ("<" is part of no other character there).
bool LegacyToUtf8(unsigned iCodePage, const std::string& strBytes, std::string* pUtf8) {
  std::string strUtf8;
  std::string strPiece;
  size_t iBegin = 0;
  while (iBegin < strBytes.size()) {
    size_t iEnd = strBytes.find('<', iBegin + 1);
    if (iEnd == std::string::npos) iEnd = strBytes.size();
    if (!MultiByteToMultiByte(iCodePage, kCodePageUtf8, strBytes.data() + iBegin, iEnd - iBegin,
                              &strPiece)) {
      return false;
    }
    strUtf8 += strPiece;
    iBegin = iEnd;
  }
  pUtf8->swap(strUtf8);
  return true;
}

}  // namespace

bool CXmlDocument::LoadSwapping(std::string& strBytes) {
  Clear();
  const Base::details::CUtf16Form form = Base::details::Utf16FormOf(strBytes);
  if (form.bUtf16) return LoadUtf16(strBytes, form);
  const std::string strEncoding = Base::details::DeclaredEncoding(strBytes);
  if (Base::details::IsParserEncoding(strEncoding)) {
    if (!Parse(strBytes, false)) return false;
    m_encoding = Base::details::ParserTextEncoding(strEncoding);
    m_strBytes.swap(strBytes);
    return true;
  }
  // A legacy code page: parsed as its UTF-8 form, spliced in its own bytes.
  const unsigned iCodePage = Base::details::LegacyCodePage(strEncoding);
  std::string strUtf8;
  if (iCodePage == 0 || !LegacyToUtf8(iCodePage, strBytes, &strUtf8)) return false;
  if (!Parse(strUtf8, true)) return false;
  m_encoding.kind = Base::details::CTextEncoding::kCodePage;
  m_encoding.iCodePage = iCodePage;
  m_bSpliceable = MapTagsToBytes(strUtf8, strBytes);
  m_strBytes.swap(strBytes);
  return true;
}

// A UTF-16 file is parsed and edited in its UTF-8 form, which holds the same characters: saving
// turns it back into the file's own form, byte order mark included, so the file keeps its
// encoding and every byte that was not set. Parsing the UTF-8 form with its declaration of
// UTF-16 overridden reads what expat reads from the UTF-16 bytes.
bool CXmlDocument::LoadUtf16(std::string& strBytes, const Base::details::CUtf16Form& form) {
  std::string strUtf8;
  if (!Base::details::Utf16ToUtf8(form, strBytes, &strUtf8)) return false;
  if (!Parse(strUtf8, true)) return false;
  m_utf16 = form;
  m_strBytes.swap(strUtf8);
  m_strFileBytes.swap(strBytes);
  return true;
}

bool CXmlDocument::Parse(const std::string& strBytes, bool bEncodingGiven) {
  // The common form is read at once; anything else, a broken file included, goes to expat.
  if (details::ReadCommonXml(strBytes, bEncodingGiven, &m_tree)) return true;
  if (details::ReadWithExpat(strBytes, bEncodingGiven ? "UTF-8" : nullptr, &m_tree)) return true;
  Clear();
  return false;
}

// The elements' places, found in the UTF-8 form, moved to the file's own bytes. In every
// ASCII-based code page "<" is never part of another character (each piece was converted
// apart), so the n-th "<" of one form is the n-th of the other; the start tag then runs to its
// first ">" outside quotes, read as markup (MarkupAt). False when the two forms disagree
// anyway: the document is then read-only.
bool CXmlDocument::MapTagsToBytes(const std::string& strUtf8, const std::string& strBytes) {
  std::vector<size_t> utf8Opens;
  std::vector<size_t> byteOpens;
  for (size_t i = strUtf8.find('<'); i != std::string::npos; i = strUtf8.find('<', i + 1)) {
    utf8Opens.push_back(i);
  }
  for (size_t i = strBytes.find('<'); i != std::string::npos; i = strBytes.find('<', i + 1)) {
    byteOpens.push_back(i);
  }
  if (utf8Opens.size() != byteOpens.size()) return false;
  for (CXmlElement& element : m_tree.elements) {
    const auto it = std::lower_bound(utf8Opens.begin(), utf8Opens.end(), element.iTagBegin);
    if (it == utf8Opens.end() || *it != element.iTagBegin) return false;
    const size_t iBegin = byteOpens[static_cast<size_t>(it - utf8Opens.begin())];
    char cQuote = '\0';
    size_t i = iBegin + 1;
    for (; i < strBytes.size(); ++i) {
      const char c = MarkupAt(m_encoding, strBytes, iBegin, i);
      if (c == '\0') continue;
      if (cQuote != '\0') {
        if (c == cQuote) cQuote = '\0';
      } else if (c == '"' || c == '\'') {
        cQuote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (i >= strBytes.size()) return false;
    element.iTagBegin = iBegin;
    element.iTagLength = i + 1 - iBegin;
  }
  return true;
}

void CXmlDocument::Clear() {
  m_strBytes.clear();
  m_strFileBytes.clear();
  m_utf16 = Base::details::CUtf16Form();
  m_encoding = Base::details::CTextEncoding();
  m_bSpliceable = true;
  m_tree.Clear();
  m_iParent = kNone;
  m_iCurrent = kNone;
}

bool CXmlDocument::FindElem(const char* pszName) {
  const std::vector<CXmlElement>& elements = m_tree.elements;
  if (pszName == nullptr || elements.empty()) return false;
  int i;
  if (m_iCurrent != kNone) {
    i = elements[static_cast<size_t>(m_iCurrent)].iNextSibling;
  } else {
    i = m_iParent == kNone ? 0 : elements[static_cast<size_t>(m_iParent)].iFirstChild;
  }
  const size_t iLength = std::strlen(pszName);
  for (; i != kNone; i = elements[static_cast<size_t>(i)].iNextSibling) {
    if (m_tree.Equals(elements[static_cast<size_t>(i)].name, pszName, iLength)) {
      m_iCurrent = i;
      return true;
    }
  }
  return false;
}

bool CXmlDocument::IntoElem() {
  if (m_iCurrent == kNone) return false;
  m_iParent = m_iCurrent;
  m_iCurrent = kNone;
  return true;
}

CXmlAttribute* CXmlDocument::FindAttribute(const char* pszName) {
  if (m_iCurrent == kNone || pszName == nullptr) return nullptr;
  const CXmlElement& element = m_tree.elements[static_cast<size_t>(m_iCurrent)];
  const size_t iLength = std::strlen(pszName);
  for (uint32_t i = 0; i < element.iAttributeCount; ++i) {
    CXmlAttribute& attribute = m_tree.attributes[element.iFirstAttribute + i];
    if (m_tree.Equals(attribute.name, pszName, iLength)) return &attribute;
  }
  return nullptr;
}

const CXmlAttribute* CXmlDocument::FindAttribute(const char* pszName) const {
  return const_cast<CXmlDocument*>(this)->FindAttribute(pszName);
}

bool CXmlDocument::HasAttrib(const char* pszName) const {
  return FindAttribute(pszName) != nullptr;
}

std::string CXmlDocument::GetAttrib(const char* pszName) const {
  const CXmlAttribute* pAttribute = FindAttribute(pszName);
  if (pAttribute == nullptr) return std::string();
  return m_tree.strText.substr(pAttribute->value.iBegin, pAttribute->value.iLength);
}

bool CXmlDocument::SetAttrib(const char* pszName, int iValue) {
  return SetAttrib(pszName, std::to_string(iValue));
}

bool CXmlDocument::SetAttrib(const char* pszName, const std::string& strValue) {
  if (m_iCurrent == kNone || pszName == nullptr || *pszName == '\0' || !m_bSpliceable) {
    return false;
  }
  CXmlElement& element = m_tree.elements[static_cast<size_t>(m_iCurrent)];
  if (!SpliceAttribute(element, pszName, strValue)) return false;
  const details::CXmlSpan value = m_tree.Append(strValue.data(), strValue.size());
  if (CXmlAttribute* pAttribute = FindAttribute(pszName)) {
    pAttribute->value = value;
    return true;
  }
  // The element's attributes stay together: they move to the end with the new one.
  std::vector<CXmlAttribute>& attributes = m_tree.attributes;
  const auto iFirst = static_cast<uint32_t>(attributes.size());
  for (uint32_t i = 0; i < element.iAttributeCount; ++i) {
    attributes.push_back(attributes[element.iFirstAttribute + i]);
  }
  attributes.push_back(CXmlAttribute{m_tree.Append(pszName, std::strlen(pszName)), value});
  element.iFirstAttribute = iFirst;
  ++element.iAttributeCount;
  return true;
}

bool CXmlDocument::NameAt(size_t iTagBegin, size_t iBegin, size_t iEnd, size_t* piNameEnd,
                          std::string* pName) const {
  const std::string& s = m_strBytes;
  size_t i = iBegin;
  for (; i < iEnd; ++i) {
    const char c = MarkupAt(m_encoding, s, iTagBegin, i);
    if (IsBlank(c) || c == '=' || c == '/' || c == '>') break;
  }
  *piNameEnd = i;
  return Base::details::DecodeText(m_encoding, s.substr(iBegin, i - iBegin), pName);
}

// Walks the start tag as it stands in the bytes (the parser has vouched for its form) to the
// value of strName, and replaces that value, or inserts the attribute after the last one.
// Names are compared as text, decoded from the file's own encoding, so a name beyond ASCII is
// found whatever bytes spell it; the markup itself is ASCII, which every encoding handled here
// spells alike and uses inside no valid character (MarkupAt skips what a broken one takes).
bool CXmlDocument::SpliceAttribute(CXmlElement& element, const std::string& strName,
                                   const std::string& strValue) {
  const std::string& s = m_strBytes;
  const size_t iTag = element.iTagBegin;
  const size_t iEnd = iTag + element.iTagLength;
  const std::string strElement = m_tree.strText.substr(element.name.iBegin, element.name.iLength);
  // Bytes that do not spell the tag (a document in another encoding) are left alone.
  if (iEnd > s.size() || s[iTag] != '<') return false;
  const auto at = [&](size_t i) { return MarkupAt(m_encoding, s, iTag, i); };
  size_t i = 0;
  std::string strFound;
  if (!NameAt(iTag, iTag + 1, iEnd, &i, &strFound) || strFound != strElement) return false;
  size_t iInsertAt = i;
  size_t iValueBegin = std::string::npos;
  size_t iValueEnd = 0;
  char cQuote = '"';
  while (i < iEnd) {
    while (i < iEnd && IsBlank(at(i))) ++i;
    if (i >= iEnd) break;
    if (const char c = at(i); c == '/' || c == '>') break;
    size_t iNameEnd = 0;
    if (!NameAt(iTag, i, iEnd, &iNameEnd, &strFound)) return false;
    i = iNameEnd;
    while (i < iEnd && IsBlank(at(i))) ++i;
    if (i >= iEnd || at(i) != '=') return false;
    ++i;
    while (i < iEnd && IsBlank(at(i))) ++i;
    if (i >= iEnd) return false;
    const char cThisQuote = at(i);
    if (cThisQuote != '"' && cThisQuote != '\'') return false;
    const size_t iThisBegin = ++i;
    while (i < iEnd && at(i) != cThisQuote) ++i;
    if (i >= iEnd) return false;
    if (strFound == strName && iValueBegin == std::string::npos) {
      iValueBegin = iThisBegin;
      iValueEnd = i;
      cQuote = cThisQuote;
    }
    ++i;
    iInsertAt = i;
  }
  std::string strNew;
  size_t iReplaceAt = iInsertAt;
  size_t iReplaced = 0;
  if (iValueBegin != std::string::npos) {
    if (!Base::details::EncodeText(m_encoding, EscapeValue(strValue, cQuote), true, &strNew)) {
      return false;
    }
    iReplaceAt = iValueBegin;
    iReplaced = iValueEnd - iValueBegin;
  } else {
    std::string strCodedName;
    std::string strCodedValue;
    if (!Base::details::EncodeText(m_encoding, strName, false, &strCodedName) ||
        !Base::details::EncodeText(m_encoding, EscapeValue(strValue, '"'), true, &strCodedValue)) {
      return false;
    }
    strNew = " " + strCodedName + "=\"" + strCodedValue + "\"";
  }
  m_strBytes.replace(iReplaceAt, iReplaced, strNew);
  const size_t iGrown = strNew.size();
  element.iTagLength = element.iTagLength - iReplaced + iGrown;
  for (CXmlElement& other : m_tree.elements) {
    if (other.iTagBegin > element.iTagBegin) other.iTagBegin = other.iTagBegin - iReplaced + iGrown;
  }
  if (m_utf16.bUtf16) m_strFileBytes = Base::details::Utf8ToUtf16(m_utf16, m_strBytes);
  return true;
}

bool CXmlDocument::Save(const std::string& strPath) const {
  if (m_tree.elements.empty()) return false;
  return ReplaceFileAtomically(strPath, Bytes());
}

}  // namespace Base::platform

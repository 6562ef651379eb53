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

bool CXmlDocument::LoadSwapping(std::string& strBytes) {
  Clear();
  const std::string strEncoding = Base::details::DeclaredEncoding(strBytes);
  if (Base::details::IsParserEncoding(strEncoding)) {
    if (!Parse(strBytes, false)) return false;
    m_strBytes.swap(strBytes);
    return true;
  }
  // A legacy code page: parsed as its UTF-8 form, spliced in its own bytes.
  const unsigned iCodePage = Base::details::LegacyCodePage(strEncoding);
  std::string strUtf8;
  if (iCodePage == 0 ||
      !MultiByteToMultiByte(iCodePage, kCodePageUtf8, strBytes.data(), strBytes.size(), &strUtf8)) {
    return false;
  }
  if (!Parse(strUtf8, true)) return false;
  m_iCodePage = iCodePage;
  m_bSpliceable = MapTagsToBytes(strUtf8, strBytes);
  m_strBytes.swap(strBytes);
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
// ASCII-based code page "<" is never part of another character, so the n-th "<" of one form
// is the n-th of the other; the start tag then runs to its first ">" outside quotes. False
// when the two forms disagree (a broken byte swallowed a "<"): the document is then read-only.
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
      const char c = strBytes[i];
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
  m_iCodePage = 0;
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

// Walks the start tag as it stands in the bytes (the parser has vouched for its form) to the
// value of strName, and replaces that value, or inserts the attribute after the last one.
bool CXmlDocument::SpliceAttribute(CXmlElement& element, const std::string& strName,
                                   const std::string& strValue) {
  const std::string& s = m_strBytes;
  const size_t iEnd = element.iTagBegin + element.iTagLength;
  const std::string strElement = m_tree.strText.substr(element.name.iBegin, element.name.iLength);
  size_t i = element.iTagBegin + 1 + strElement.size();
  // Bytes that do not spell the tag (a document in another encoding) are left alone.
  if (iEnd > s.size() || s[element.iTagBegin] != '<' ||
      s.compare(element.iTagBegin + 1, strElement.size(), strElement) != 0) {
    return false;
  }
  size_t iInsertAt = i;
  size_t iValueBegin = std::string::npos;
  size_t iValueEnd = 0;
  char cQuote = '"';
  while (i < iEnd) {
    while (i < iEnd && IsBlank(s[i])) ++i;
    if (i >= iEnd || s[i] == '/' || s[i] == '>') break;
    const size_t iNameBegin = i;
    while (i < iEnd && !IsBlank(s[i]) && s[i] != '=') ++i;
    const size_t iNameEnd = i;
    while (i < iEnd && IsBlank(s[i])) ++i;
    if (i >= iEnd || s[i] != '=') return false;
    ++i;
    while (i < iEnd && IsBlank(s[i])) ++i;
    if (i >= iEnd || (s[i] != '"' && s[i] != '\'')) return false;
    const char cThisQuote = s[i++];
    const size_t iThisBegin = i;
    while (i < iEnd && s[i] != cThisQuote) ++i;
    if (i >= iEnd) return false;
    if (s.compare(iNameBegin, iNameEnd - iNameBegin, strName) == 0 &&
        iValueBegin == std::string::npos) {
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
    strNew = EscapeValue(strValue, cQuote);
    iReplaceAt = iValueBegin;
    iReplaced = iValueEnd - iValueBegin;
  } else {
    strNew = " " + strName + "=\"" + EscapeValue(strValue, '"') + "\"";
  }
  // The markup added is ASCII, which every legacy code page spells alike; the value is written
  // in the file's own code page.
  if (m_iCodePage != 0) {
    std::string strCoded;
    if (!MultiByteToMultiByte(kCodePageUtf8, m_iCodePage, strNew.data(), strNew.size(),
                              &strCoded)) {
      return false;
    }
    strNew.swap(strCoded);
  }
  m_strBytes.replace(iReplaceAt, iReplaced, strNew);
  const size_t iGrown = strNew.size();
  element.iTagLength = element.iTagLength - iReplaced + iGrown;
  for (CXmlElement& other : m_tree.elements) {
    if (other.iTagBegin > element.iTagBegin) other.iTagBegin = other.iTagBegin - iReplaced + iGrown;
  }
  return true;
}

bool CXmlDocument::Save(const std::string& strPath) const {
  if (m_tree.elements.empty()) return false;
  return ReplaceFileAtomically(strPath, m_strBytes, 0666);
}

}  // namespace Base::platform

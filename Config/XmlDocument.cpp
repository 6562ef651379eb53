#include "Config/XmlDocument.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Config/XmlEncoding.h"
#include "platform/CodePage.h"
#include "platform/WholeFile.h"

namespace Base::platform {
namespace {

using details::CXmlElement;

struct CParserDeleter {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

struct CParseState {
  XML_Parser parser = nullptr;
  std::vector<CXmlElement>* pElements = nullptr;
  // The open elements, innermost last, and per level the last child seen (index 0: the
  // document level).
  std::vector<int> open;
  std::vector<int> lastChild{-1};
};

void XMLCALL OnStart(void* pData, const XML_Char* pszName, const XML_Char** ppAttributes) {
  auto* pState = static_cast<CParseState*>(pData);
  std::vector<CXmlElement>& elements = *pState->pElements;
  const int iIndex = static_cast<int>(elements.size());
  elements.emplace_back();
  CXmlElement& element = elements.back();
  element.strName = pszName;
  element.iTagBegin = static_cast<size_t>(XML_GetCurrentByteIndex(pState->parser));
  element.iTagLength = static_cast<size_t>(XML_GetCurrentByteCount(pState->parser));
  element.iParent = pState->open.empty() ? -1 : pState->open.back();
  for (const XML_Char** pp = ppAttributes; *pp != nullptr; pp += 2) {
    element.attributes.emplace_back(pp[0], pp[1]);
  }
  int& iLast = pState->lastChild.back();
  if (iLast >= 0) {
    elements[static_cast<size_t>(iLast)].iNextSibling = iIndex;
  } else if (element.iParent >= 0) {
    elements[static_cast<size_t>(element.iParent)].iFirstChild = iIndex;
  }
  iLast = iIndex;
  pState->open.push_back(iIndex);
  pState->lastChild.push_back(-1);
}

void XMLCALL OnEnd(void* pData, const XML_Char*) {
  auto* pState = static_cast<CParseState*>(pData);
  pState->open.pop_back();
  pState->lastChild.pop_back();
}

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

bool CXmlDocument::LoadFromBytes(std::string strBytes) {
  Clear();
  const std::string strEncoding = Base::details::DeclaredEncoding(strBytes);
  if (Base::details::IsParserEncoding(strEncoding)) {
    if (!Parse(strBytes, nullptr)) return false;
    m_strBytes = std::move(strBytes);
    return true;
  }
  // A legacy code page: parsed as its UTF-8 form, spliced in its own bytes.
  const unsigned iCodePage = Base::details::LegacyCodePage(strEncoding);
  std::string strUtf8;
  if (iCodePage == 0 ||
      !MultiByteToMultiByte(iCodePage, kCodePageUtf8, strBytes.data(), strBytes.size(), &strUtf8)) {
    return false;
  }
  if (!Parse(strUtf8, "UTF-8")) return false;
  m_iCodePage = iCodePage;
  m_bSpliceable = MapTagsToBytes(strUtf8, strBytes);
  m_strBytes = std::move(strBytes);
  return true;
}

bool CXmlDocument::Parse(const std::string& strBytes, const char* pszEncoding) {
  std::unique_ptr<XML_ParserStruct, CParserDeleter> parser(XML_ParserCreate(pszEncoding));
  if (!parser) return false;
  CParseState state;
  state.parser = parser.get();
  state.pElements = &m_elements;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
  // Parsing in one call keeps every byte index relative to the start of strBytes.
  const bool bParsed = strBytes.size() <= static_cast<size_t>(INT32_MAX) &&
                       XML_Parse(parser.get(), strBytes.data(), static_cast<int>(strBytes.size()),
                                 XML_TRUE) == XML_STATUS_OK;
  if (!bParsed || m_elements.empty()) {
    Clear();
    return false;
  }
  return true;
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
  for (CXmlElement& element : m_elements) {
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
  m_elements.clear();
  m_iParent = kNone;
  m_iCurrent = kNone;
}

bool CXmlDocument::FindElem(const char* pszName) {
  if (pszName == nullptr || m_elements.empty()) return false;
  int i;
  if (m_iCurrent != kNone) {
    i = m_elements[static_cast<size_t>(m_iCurrent)].iNextSibling;
  } else {
    i = m_iParent == kNone ? 0 : m_elements[static_cast<size_t>(m_iParent)].iFirstChild;
  }
  const size_t iLength = std::strlen(pszName);
  for (; i != kNone; i = m_elements[static_cast<size_t>(i)].iNextSibling) {
    const std::string& strName = m_elements[static_cast<size_t>(i)].strName;
    if (strName.size() == iLength && std::memcmp(strName.data(), pszName, iLength) == 0) {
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

const std::string* CXmlDocument::FindValue(const char* pszName) const {
  if (m_iCurrent == kNone || pszName == nullptr) return nullptr;
  const size_t iLength = std::strlen(pszName);
  for (const auto& attribute : m_elements[static_cast<size_t>(m_iCurrent)].attributes) {
    if (attribute.first.size() == iLength &&
        std::memcmp(attribute.first.data(), pszName, iLength) == 0) {
      return &attribute.second;
    }
  }
  return nullptr;
}

bool CXmlDocument::HasAttrib(const char* pszName) const { return FindValue(pszName) != nullptr; }

std::string CXmlDocument::GetAttrib(const char* pszName) const {
  const std::string* pValue = FindValue(pszName);
  return pValue != nullptr ? *pValue : std::string();
}

bool CXmlDocument::SetAttrib(const char* pszName, int iValue) {
  return SetAttrib(pszName, std::to_string(iValue));
}

bool CXmlDocument::SetAttrib(const char* pszName, const std::string& strValue) {
  if (m_iCurrent == kNone || pszName == nullptr || *pszName == '\0' || !m_bSpliceable) {
    return false;
  }
  CXmlElement& element = m_elements[static_cast<size_t>(m_iCurrent)];
  if (!SpliceAttribute(element, pszName, strValue)) return false;
  for (auto& attribute : element.attributes) {
    if (attribute.first == pszName) {
      attribute.second = strValue;
      return true;
    }
  }
  element.attributes.emplace_back(pszName, strValue);
  return true;
}

// Walks the start tag as it stands in the bytes (the parser has vouched for its form) to the
// value of strName, and replaces that value, or inserts the attribute after the last one.
bool CXmlDocument::SpliceAttribute(CXmlElement& element, const std::string& strName,
                                   const std::string& strValue) {
  const std::string& s = m_strBytes;
  const size_t iEnd = element.iTagBegin + element.iTagLength;
  size_t i = element.iTagBegin + 1 + element.strName.size();
  // Bytes that do not spell the tag (a document in another encoding) are left alone.
  if (iEnd > s.size() || s[element.iTagBegin] != '<' ||
      s.compare(element.iTagBegin + 1, element.strName.size(), element.strName) != 0) {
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
  for (CXmlElement& other : m_elements) {
    if (other.iTagBegin > element.iTagBegin) other.iTagBegin = other.iTagBegin - iReplaced + iGrown;
  }
  return true;
}

bool CXmlDocument::Save(const std::string& strPath) const {
  if (m_elements.empty()) return false;
  return ReplaceFileAtomically(strPath, m_strBytes, 0666);
}

}  // namespace Base::platform

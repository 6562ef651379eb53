// The parsed form of a settings document, and the two readers that build it: a fast one for the
// form settings files have, and expat for everything else. Internal to the XML layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Base::platform::details {

// A span of CXmlTree::strText.
struct CXmlSpan {
  uint32_t iBegin = 0;
  uint32_t iLength = 0;
};

struct CXmlAttribute {
  CXmlSpan name;
  CXmlSpan value;  // entities resolved, blanks normalised
};

// One element as parsed: its name, its start tag's place in the bytes and its attributes.
struct CXmlElement {
  CXmlSpan name;
  size_t iTagBegin = 0;  // the start tag's "<"
  size_t iTagLength = 0;
  int iParent = -1;  // -1: the document level
  int iNextSibling = -1;
  int iFirstChild = -1;
  uint32_t iFirstAttribute = 0;  // index into CXmlTree::attributes
  uint32_t iAttributeCount = 0;
};

// Elements in document order. Clearing keeps the storage, so reading a file again reuses it.
struct CXmlTree {
  std::vector<CXmlElement> elements;
  std::vector<CXmlAttribute> attributes;
  std::string strText;  // names and values
  // While reading: the open elements, innermost last, and per level the last child seen
  // (index 0: the document level).
  std::vector<int> open;
  std::vector<int> lastChild;

  void Clear() {
    elements.clear();
    attributes.clear();
    strText.clear();
    open.clear();
    lastChild.assign(1, -1);
  }
  CXmlSpan Append(const char* p, size_t n) {
    const CXmlSpan span{static_cast<uint32_t>(strText.size()), static_cast<uint32_t>(n)};
    strText.append(p, n);
    return span;
  }
  bool Equals(const CXmlSpan& span, const char* p, size_t n) const {
    if (span.iLength != n) return false;
    const char* pText = strText.data() + span.iBegin;
    return n == 0 || (pText[0] == p[0] && std::memcmp(pText + 1, p + 1, n - 1) == 0);
  }
};

// Whether two trees hold the same elements, links and attributes (what a document reads as);
// for comparing the two readers.
inline bool SameTrees(const CXmlTree& a, const CXmlTree& b) {
  auto text = [](const CXmlTree& t, const CXmlSpan& span) {
    return t.strText.substr(span.iBegin, span.iLength);
  };
  if (a.elements.size() != b.elements.size()) return false;
  for (size_t i = 0; i < a.elements.size(); ++i) {
    const CXmlElement& x = a.elements[i];
    const CXmlElement& y = b.elements[i];
    if (text(a, x.name) != text(b, y.name) || x.iTagBegin != y.iTagBegin ||
        x.iTagLength != y.iTagLength || x.iParent != y.iParent ||
        x.iNextSibling != y.iNextSibling || x.iFirstChild != y.iFirstChild ||
        x.iAttributeCount != y.iAttributeCount) {
      return false;
    }
    for (uint32_t k = 0; k < x.iAttributeCount; ++k) {
      const CXmlAttribute& p = a.attributes[x.iFirstAttribute + k];
      const CXmlAttribute& q = b.attributes[y.iFirstAttribute + k];
      if (text(a, p.name) != text(b, q.name) || text(a, p.value) != text(b, q.value)) {
        return false;
      }
    }
  }
  return true;
}

// Builds the tree as a reader meets the tags; both readers use it, so their trees agree.
class CXmlTreeBuilder {
 public:
  explicit CXmlTreeBuilder(CXmlTree* pTree) : m_tree(*pTree) { m_tree.Clear(); }

  // A start tag at iTagBegin: the new element goes below the innermost open one.
  void StartElement(const char* pszName, size_t iNameLength, size_t iTagBegin) {
    const int iIndex = static_cast<int>(m_tree.elements.size());
    m_tree.elements.emplace_back();
    CXmlElement& element = m_tree.elements.back();
    element.name = m_tree.Append(pszName, iNameLength);
    element.iTagBegin = iTagBegin;
    element.iParent = m_tree.open.empty() ? -1 : m_tree.open.back();
    element.iFirstAttribute = static_cast<uint32_t>(m_tree.attributes.size());
    int& iLast = m_tree.lastChild.back();
    if (iLast >= 0) {
      m_tree.elements[static_cast<size_t>(iLast)].iNextSibling = iIndex;
    } else if (element.iParent >= 0) {
      m_tree.elements[static_cast<size_t>(element.iParent)].iFirstChild = iIndex;
    }
    iLast = iIndex;
    m_tree.open.push_back(iIndex);
    m_tree.lastChild.push_back(-1);
  }
  // The attributes of the element just started, appended to attributes in the meantime.
  void EndStartTag(size_t iTagLength) {
    CXmlElement& element = m_tree.elements.back();
    element.iTagLength = iTagLength;
    element.iAttributeCount =
        static_cast<uint32_t>(m_tree.attributes.size()) - element.iFirstAttribute;
  }
  void EndElement() {
    m_tree.open.pop_back();
    m_tree.lastChild.pop_back();
  }
  bool InElement() const { return !m_tree.open.empty(); }
  // The innermost open element's name.
  const CXmlSpan& OpenName() const {
    return m_tree.elements[static_cast<size_t>(m_tree.open.back())].name;
  }

 private:
  CXmlTree& m_tree;
};

// Reads a document of the common form: UTF-8 (with or without a declaration naming UTF-8, or
// any declared encoding when bEncodingGiven says the bytes are UTF-8 whatever it names),
// elements, attributes, comments, text and the predefined and character references. True when
// the bytes are such a document and are well-formed: *pTree then holds what expat would give.
// False when the reader is not sure (a DTD, a processing instruction, CDATA, a name beyond
// ASCII, a byte order mark, an error): the caller asks expat, which decides.
bool ReadCommonXml(const std::string& strBytes, bool bEncodingGiven, CXmlTree* pTree);

// Reads any document with expat (pszEncoding overrides the declared encoding; null keeps it).
// False, *pTree cleared, when the document is not well-formed or has no element.
bool ReadWithExpat(const std::string& strBytes, const char* pszEncoding, CXmlTree* pTree);

}  // namespace Base::platform::details

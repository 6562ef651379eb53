// A small XML 1.0 document for settings files: load, walk the elements with a cursor, read and
// set attributes, save. Saving keeps the loaded bytes as they were except the attribute values
// that were set (and attributes that were added): comments, blanks inside tags, attribute order
// and line ends survive byte for byte. A file that is not well-formed loads as an empty
// document. Besides UTF-8, UTF-16, ISO-8859-1 and US-ASCII, a file may declare a legacy code
// page (GBK, GB18030, Big5, Shift_JIS, EUC-KR, windows-125x, ...): it is read through the
// code-page layer; a file that declares any other encoding loads as an empty document. Names
// and values come out as UTF-8 whatever the file's encoding, and set names and values go into
// the file in its own encoding (a UTF-16 file stays UTF-16, with its byte order). One object is
// used by one thread at a time.
#pragma once

#include <string>

#include "Config/XmlEncoding.h"
#include "Config/XmlTree.h"

#include "Base/Portability.h"

namespace Base::platform {

// Exported for the library's command-line front end, which edits settings files in place.
class CXmlDocument {
 public:
  CXmlDocument() = default;

  // Reads and parses the file. False, leaving an empty document, when the file cannot be read
  // or is not well-formed XML.
  bool Load(const std::string& strPath);
  // The same for bytes in memory.
  bool LoadFromBytes(std::string strBytes);
  // The same, taking strBytes over: on success the document holds them and strBytes gets the
  // document's previous storage, emptied, so a caller that reads again fills it without a new
  // allocation. On failure strBytes is left as it was.
  bool LoadSwapping(std::string& strBytes);
  bool IsEmpty() const { return m_tree.elements.empty(); }
  // The document as it would be saved.
  const std::string& Bytes() const { return m_utf16.bUtf16 ? m_strFileBytes : m_strBytes; }

  // Looks for the element strName among the children of the current parent (the document at
  // first), starting after the element last found at this level, or at the first child when
  // none was found yet. When found it becomes the current element and true is returned; when
  // not, the position stays where it was.
  bool FindElem(const char* pszName);
  // Makes the current element the parent of the following finds, with no child current yet.
  // False when no element is current.
  bool IntoElem();
  // Moves back to the start of the current parent's children: the next find looks at them all.
  void ResetChildPos() { m_iCurrent = kNone; }
  // Moves back to the document level with no element current, as after Load.
  void ResetToTop() {
    m_iParent = kNone;
    m_iCurrent = kNone;
  }

  // Whether the current element has the attribute.
  bool HasAttrib(const char* pszName) const;
  // The attribute's value (entities resolved), empty when it or the current element is missing.
  std::string GetAttrib(const char* pszName) const;
  // Sets the current element's attribute (name and value in UTF-8), adding it after the last
  // attribute when missing; the name is matched against the names as the file spells them in
  // its own encoding. A character of the value that the file's encoding cannot hold is written
  // as a character reference ("&#x20AC;" in an ISO-8859-1 file), so the value reads back
  // unchanged. False, the document unchanged, when no element is current, when the name holds a
  // character the file's encoding cannot hold, or when a legacy file's bytes could not be
  // matched to its elements (such a document is read-only).
  bool SetAttrib(const char* pszName, const std::string& strValue);
  bool SetAttrib(const char* pszName, int iValue);

  // Writes the document to the file, replacing it atomically (see platform/WholeFile.h). False
  // for an empty document or when the file cannot be written.
  bool Save(const std::string& strPath) const;

 private:
  static constexpr int kNone = -1;

  details::CXmlAttribute* FindAttribute(const char* pszName);
  const details::CXmlAttribute* FindAttribute(const char* pszName) const;
  bool Parse(const std::string& strBytes, bool bEncodingGiven);
  bool MapTagsToBytes(const std::string& strUtf8, const std::string& strBytes);
  bool SpliceAttribute(details::CXmlElement& element, const std::string& strName,
                       const std::string& strValue);
  void Clear();

  bool LoadUtf16(std::string& strBytes, const Base::details::CUtf16Form& form);
  // The text of the name that starts at iBegin of the bytes, in the start tag that begins at
  // iTagBegin, in UTF-8; *piNameEnd: where it ends.
  bool NameAt(size_t iTagBegin, size_t iBegin, size_t iEnd, size_t* piNameEnd,
              std::string* pName) const;

  std::string m_strBytes;  // the file's bytes in its own encoding (a UTF-16 file: its UTF-8 form)
  std::string m_strFileBytes;               // a UTF-16 file's own bytes
  Base::details::CUtf16Form m_utf16;        // whether the file is UTF-16, and in which form
  Base::details::CTextEncoding m_encoding;  // how names and values stand in m_strBytes
  bool m_bSpliceable = true;
  details::CXmlTree m_tree;
  int m_iParent = kNone;   // kNone: the document itself
  int m_iCurrent = kNone;  // the element last found under m_iParent
};

}  // namespace Base::platform

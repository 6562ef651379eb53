// The encodings a settings file may declare beside the ones the XML parser reads itself: the
// legacy code pages that hosts in other locales write (GBK, Big5, Shift-JIS, windows-125x, ...).
#pragma once

#include <string>

namespace Base::details {

// The value of the encoding declaration of an XML text that starts with "<?xml ... ?>"; empty
// when there is no declaration or it names no encoding.
std::string DeclaredEncoding(const std::string& strBytes);

// Whether the XML parser reads text in this encoding itself (UTF-8, UTF-16, ISO-8859-1,
// US-ASCII; names compared without case). An empty name counts as UTF-8.
bool IsParserEncoding(const std::string& strName);

// The code page of a legacy encoding name (compared without case; "GBK" gives 936, "Big5"
// 950, "Shift_JIS" 932, "windows-1251" 1251); 0 when the name is not one of them.
unsigned LegacyCodePage(const std::string& strName);

// How the names and values of a document stand in its bytes: UTF-8 (also the working form of a
// UTF-16 document), ISO-8859-1, US-ASCII or a legacy code page.
struct CTextEncoding {
  enum Kind { kUtf8, kLatin1, kAscii, kCodePage };
  Kind kind = kUtf8;
  unsigned iCodePage = 0;  // for kCodePage
};

// The encoding of the declared name that the parser reads itself (IsParserEncoding); UTF-16
// counts as UTF-8, the form such a document is edited in.
CTextEncoding ParserTextEncoding(const std::string& strName);

// The UTF-8 form of bytes of a name or value as they stand in the document. False when the code
// page cannot be used.
bool DecodeText(const CTextEncoding& encoding, const std::string& strBytes, std::string* pUtf8);

// The bytes of UTF-8 text as the document holds it. A character the encoding cannot hold
// exactly (no best fit: the text must read back unchanged) is written as a character reference
// "&#xHHHH;" when bReferences allows it (values); otherwise (names) the result is false.
bool EncodeText(const CTextEncoding& encoding, const std::string& strUtf8, bool bReferences,
                std::string* pBytes);

// A document in UTF-16 (by its byte order mark, or by "<" as its first unit) is edited in its
// UTF-8 form and saved in its own.
struct CUtf16Form {
  bool bUtf16 = false;
  bool bBigEndian = false;
  bool bByteOrderMark = false;
};
CUtf16Form Utf16FormOf(const std::string& strBytes);
// The UTF-8 form of the document (without the byte order mark); false for text that is not
// valid UTF-16.
bool Utf16ToUtf8(const CUtf16Form& form, const std::string& strBytes, std::string* pUtf8);
// The document's bytes in the form again (with the byte order mark when it had one).
std::string Utf8ToUtf16(const CUtf16Form& form, const std::string& strUtf8);

}  // namespace Base::details

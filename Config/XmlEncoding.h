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

}  // namespace Base::details

#include "Config/XmlEncoding.h"

#include <cstring>

namespace Base::details {
namespace {

std::string Lower(std::string strText) {
  for (char& c : strText) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return strText;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number after strPrefix in strName ("windows-1251" with "windows-" gives 1251), 0 when
// the rest is not a plain decimal number.
unsigned NumberAfter(const std::string& strName, const char* pszPrefix) {
  const size_t iPrefix = std::strlen(pszPrefix);
  if (strName.size() <= iPrefix || strName.compare(0, iPrefix, pszPrefix) != 0) return 0;
  unsigned iNumber = 0;
  for (size_t i = iPrefix; i < strName.size(); ++i) {
    if (strName[i] < '0' || strName[i] > '9' || iNumber > 100000) return 0;
    iNumber = iNumber * 10 + static_cast<unsigned>(strName[i] - '0');
  }
  return iNumber;
}

struct CNamedCodePage {
  const char* pszName;  // lower case
  unsigned iCodePage;
};

// Names that hosts write, as registered for XML and as Windows spells them.
constexpr CNamedCodePage kNames[] = {
    {"gbk", 936},       {"gb2312", 936},         {"euc-cn", 936},
    {"x-gbk", 936},     {"ms936", 936},          {"gb18030", 54936},
    {"big5", 950},      {"x-x-big5", 950},       {"shift_jis", 932},
    {"shift-jis", 932}, {"sjis", 932},           {"x-sjis", 932},
    {"ms_kanji", 932},  {"windows-31j", 932},    {"euc-jp", 20932},
    {"euc-kr", 949},    {"ks_c_5601-1987", 949}, {"koi8-r", 20866},
    {"koi8-u", 21866},  {"iso-8859-13", 28603},  {"iso-8859-15", 28605},
};

}  // namespace

std::string DeclaredEncoding(const std::string& strBytes) {
  if (strBytes.compare(0, 5, "<?xml") != 0 || strBytes.size() < 6 || !IsBlank(strBytes[5])) {
    return std::string();
  }
  const size_t iEnd = strBytes.find("?>");
  if (iEnd == std::string::npos) return std::string();
  size_t i = strBytes.find("encoding", 5);
  if (i == std::string::npos || i > iEnd) return std::string();
  i += 8;
  while (i < iEnd && IsBlank(strBytes[i])) ++i;
  if (i >= iEnd || strBytes[i] != '=') return std::string();
  ++i;
  while (i < iEnd && IsBlank(strBytes[i])) ++i;
  if (i >= iEnd || (strBytes[i] != '"' && strBytes[i] != '\'')) return std::string();
  const size_t iClose = strBytes.find(strBytes[i], i + 1);
  if (iClose == std::string::npos || iClose > iEnd) return std::string();
  return strBytes.substr(i + 1, iClose - i - 1);
}

bool IsParserEncoding(const std::string& strName) {
  const std::string strLower = Lower(strName);
  for (const char* pszName :
       {"", "utf-8", "utf-16", "utf-16le", "utf-16be", "iso-8859-1", "us-ascii"}) {
    if (strLower == pszName) return true;
  }
  return false;
}

unsigned LegacyCodePage(const std::string& strName) {
  const std::string strLower = Lower(strName);
  for (const CNamedCodePage& entry : kNames) {
    if (strLower == entry.pszName) return entry.iCodePage;
  }
  // Only code pages that spell ASCII as ASCII and never use an ASCII byte inside another
  // character: saves find the markup in the file's own bytes (ISO-2022, HZ, UTF-7 and EBCDIC
  // code pages do not qualify).
  for (const char* pszPrefix : {"windows-", "cp", "x-cp"}) {
    const unsigned iNumber = NumberAfter(strLower, pszPrefix);
    if (iNumber == 874 || iNumber == 932 || iNumber == 936 || iNumber == 949 || iNumber == 950 ||
        (iNumber >= 1250 && iNumber <= 1258)) {
      return iNumber;
    }
  }
  // ISO-8859-2 to -9 (the others are in the table); -1 the parser reads itself.
  const unsigned iPart = NumberAfter(strLower, "iso-8859-");
  if (iPart >= 2 && iPart <= 9) return 28590 + iPart;
  return 0;
}

}  // namespace Base::details

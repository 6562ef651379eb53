#include "Config/XmlEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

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

CTextEncoding ParserTextEncoding(const std::string& strName) {
  const std::string strLower = Lower(strName);
  CTextEncoding encoding;
  if (strLower == "iso-8859-1") encoding.kind = CTextEncoding::kLatin1;
  if (strLower == "us-ascii") encoding.kind = CTextEncoding::kAscii;
  return encoding;
}

namespace {

// The next character of valid UTF-8 at *pi (the parser has vouched for the text); moves *pi on.
uint32_t NextCharacter(const std::string& strUtf8, size_t* pi) {
  const auto c = static_cast<unsigned char>(strUtf8[(*pi)++]);
  if (c < 0x80) return c;
  const int iMore = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  uint32_t iCode = c & (0x3F >> iMore);
  for (int i = 0; i < iMore && *pi < strUtf8.size(); ++i) {
    iCode = iCode << 6 | (static_cast<unsigned char>(strUtf8[(*pi)++]) & 0x3F);
  }
  return iCode;
}

void AppendReference(uint32_t iCode, std::string* pOut) {
  char sz[16];
  std::snprintf(sz, sizeof(sz), "&#x%X;", static_cast<unsigned>(iCode));
  *pOut += sz;
}

// The bytes of one character in a code page when they read back as the same character.
bool CodePageBytes(unsigned iCodePage, const std::string& strChar, std::string* pBytes) {
  std::string strBack;
  return platform::MultiByteToMultiByte(platform::kCodePageUtf8, iCodePage, strChar.data(),
                                        strChar.size(), pBytes) &&
         platform::MultiByteToMultiByte(iCodePage, platform::kCodePageUtf8, pBytes->data(),
                                        pBytes->size(), &strBack) &&
         strBack == strChar;
}

}  // namespace

bool DecodeText(const CTextEncoding& encoding, const std::string& strBytes, std::string* pUtf8) {
  switch (encoding.kind) {
    case CTextEncoding::kUtf8:
    case CTextEncoding::kAscii:
      *pUtf8 = strBytes;
      return true;
    case CTextEncoding::kLatin1:
      pUtf8->clear();
      for (const char c : strBytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          *pUtf8 += c;
        } else {
          *pUtf8 += static_cast<char>(0xC0 | (b >> 6));
          *pUtf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      return true;
    case CTextEncoding::kCodePage:
      return platform::MultiByteToMultiByte(encoding.iCodePage, platform::kCodePageUtf8,
                                            strBytes.data(), strBytes.size(), pUtf8);
  }
  return false;
}

bool EncodeText(const CTextEncoding& encoding, const std::string& strUtf8, bool bReferences,
                std::string* pBytes) {
  pBytes->clear();
  if (encoding.kind == CTextEncoding::kUtf8) {
    *pBytes = strUtf8;
    return true;
  }
  std::string strBytes;
  for (size_t i = 0; i < strUtf8.size();) {
    const size_t iBegin = i;
    const uint32_t iCode = NextCharacter(strUtf8, &i);
    if (iCode < 0x80) {
      *pBytes += static_cast<char>(iCode);
      continue;
    }
    bool bHeld = false;
    if (encoding.kind == CTextEncoding::kLatin1) {
      bHeld = iCode <= 0xFF;
      strBytes.assign(1, static_cast<char>(iCode));
    } else if (encoding.kind == CTextEncoding::kCodePage) {
      bHeld = CodePageBytes(encoding.iCodePage, strUtf8.substr(iBegin, i - iBegin), &strBytes);
    }
    if (bHeld) {
      *pBytes += strBytes;
    } else if (bReferences) {
      AppendReference(iCode, pBytes);
    } else {
      return false;
    }
  }
  return true;
}

namespace {

void AppendUtf16Unit(uint32_t iUnit, bool bBigEndian, std::string* pOut) {
  const char cHigh = static_cast<char>(iUnit >> 8);
  const char cLow = static_cast<char>(iUnit & 0xFF);
  *pOut += bBigEndian ? cHigh : cLow;
  *pOut += bBigEndian ? cLow : cHigh;
}

}  // namespace

CUtf16Form Utf16FormOf(const std::string& strBytes) {
  CUtf16Form form;
  auto starts = [&](const char* p, size_t n) {
    return strBytes.size() >= n && std::memcmp(strBytes.data(), p, n) == 0;
  };
  if (starts("\xFF\xFE", 2) || starts("<\0", 2)) {
    form.bUtf16 = true;
  } else if (starts("\xFE\xFF", 2) || starts("\0<", 2)) {
    form.bUtf16 = true;
    form.bBigEndian = true;
  }
  form.bByteOrderMark = form.bUtf16 && (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2));
  return form;
}

bool Utf16ToUtf8(const CUtf16Form& form, const std::string& strBytes, std::string* pUtf8) {
  std::string strUtf8;
  strUtf8.reserve(strBytes.size());
  const size_t iStart = form.bByteOrderMark ? 2 : 0;
  if ((strBytes.size() - iStart) % 2 != 0) return false;
  auto unitAt = [&](size_t i) {
    const auto a = static_cast<unsigned char>(strBytes[i]);
    const auto b = static_cast<unsigned char>(strBytes[i + 1]);
    return form.bBigEndian ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
  };
  for (size_t i = iStart; i < strBytes.size(); i += 2) {
    uint32_t iCode = unitAt(i);
    if (iCode >= 0xDC00 && iCode < 0xE000) return false;
    if (iCode >= 0xD800 && iCode < 0xDC00) {
      if (i + 3 >= strBytes.size()) return false;
      const uint32_t iLow = unitAt(i + 2);
      if (iLow < 0xDC00 || iLow >= 0xE000) return false;
      iCode = 0x10000 + ((iCode - 0xD800) << 10) + (iLow - 0xDC00);
      i += 2;
    }
    if (iCode < 0x80) {
      strUtf8 += static_cast<char>(iCode);
    } else if (iCode < 0x800) {
      strUtf8 += static_cast<char>(0xC0 | (iCode >> 6));
      strUtf8 += static_cast<char>(0x80 | (iCode & 0x3F));
    } else if (iCode < 0x10000) {
      strUtf8 += static_cast<char>(0xE0 | (iCode >> 12));
      strUtf8 += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
      strUtf8 += static_cast<char>(0x80 | (iCode & 0x3F));
    } else {
      strUtf8 += static_cast<char>(0xF0 | (iCode >> 18));
      strUtf8 += static_cast<char>(0x80 | ((iCode >> 12) & 0x3F));
      strUtf8 += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
      strUtf8 += static_cast<char>(0x80 | (iCode & 0x3F));
    }
  }
  pUtf8->swap(strUtf8);
  return true;
}

std::string Utf8ToUtf16(const CUtf16Form& form, const std::string& strUtf8) {
  std::string strBytes;
  strBytes.reserve(strUtf8.size() * 2 + 2);
  if (form.bByteOrderMark) AppendUtf16Unit(0xFEFF, form.bBigEndian, &strBytes);
  for (size_t i = 0; i < strUtf8.size();) {
    const uint32_t iCode = NextCharacter(strUtf8, &i);
    if (iCode < 0x10000) {
      AppendUtf16Unit(iCode, form.bBigEndian, &strBytes);
    } else {
      AppendUtf16Unit(0xD800 + ((iCode - 0x10000) >> 10), form.bBigEndian, &strBytes);
      AppendUtf16Unit(0xDC00 + ((iCode - 0x10000) & 0x3FF), form.bBigEndian, &strBytes);
    }
  }
  return strBytes;
}

}  // namespace Base::details

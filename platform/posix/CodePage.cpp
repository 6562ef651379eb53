// Code pages on POSIX: UTF-8 by our own transcoder, the Windows code pages of LegacyCodePage.h by
// Windows' own tables, every other code page through an ICU converter. The ANSI set comes from
// the environment, read once.
#include "platform/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/LegacyCodePage.h"
#include "platform/posix/UnicodeTranscode.h"

namespace Base::platform {

namespace {

enum class Kind { kUnusable, kUtf8, kTable, kIcu };

struct CCharset {
  Kind kind = Kind::kUnusable;
  std::string name;                        // ICU's canonical name; "UTF-8" for kUtf8
  const CLegacyCodePage* table = nullptr;  // for kTable
};

// Windows code pages whose number ICU does not know as "windows-N" or "ibm-N".
struct CCodePageName {
  unsigned codePage;
  const char* name;
};
constexpr CCodePageName kCodePageNames[] = {
    {932, "windows-932"},   {936, "GBK"},           {949, "windows-949"},   {950, "windows-950"},
    {10000, "macintosh"},   {20127, "US-ASCII"},    {20866, "KOI8-R"},      {20932, "EUC-JP"},
    {20936, "GB2312"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},      {51936, "GB2312"},      {51949, "EUC-KR"},
    {52936, "HZ-GB-2312"},  {54936, "GB18030"},     {65000, "UTF-7"},       {65001, "UTF-8"},
};

struct CConverterCloser {
  void operator()(UConverter* p) const { ucnv_close(p); }
};
using ConverterPtr = std::unique_ptr<UConverter, CConverterCloser>;

// ICU's own substitution skips the default-ignorable characters (U+00AD, U+200B, U+FEFF, ...);
// Windows writes its default character for them as for any other character a page lacks, so
// this one substitutes every character it is handed.
void U_CALLCONV SubstituteEveryCharacter(const void*, UConverterFromUnicodeArgs* pArgs,
                                         const UChar*, int32_t, UChar32,
                                         UConverterCallbackReason reason, UErrorCode* pErr) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *pErr = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(pArgs, 0, pErr);
}

// ICU's tables of the IBM PC code pages rotate three controls: bytes 0x1A, 0x1C and 0x7F read
// as U+001C, U+007F and U+001A. Windows reads every control as itself, so such a converter is
// marked (through its callback's context, the one place ICU keeps data of ours) and its
// characters are turned back on the way in and out.
const char kRotatedControls = 0;

bool RotatesControls(UConverter* cnv) {
  const char bytes[] = {0x1A, 0x1C, 0x7F};
  UChar units[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t iUnits = ucnv_toUChars(cnv, units, 8, bytes, 3, &err);
  ucnv_resetToUnicode(cnv);
  return U_SUCCESS(err) && iUnits == 3 && units[0] == 0x1C && units[1] == 0x7F && units[2] == 0x1A;
}

bool HasRotatedControls(UConverter* cnv) {
  UConverterFromUCallback callback = nullptr;
  const void* pContext = nullptr;
  ucnv_getFromUCallBack(cnv, &callback, &pContext);
  return pContext == &kRotatedControls;
}

// What ICU read as a rotated control, as Windows reads the byte.
void UnrotateDecoded(char16_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0x1C) {
      p[i] = 0x1A;
    } else if (p[i] == 0x7F) {
      p[i] = 0x1C;
    } else if (p[i] == 0x1A) {
      p[i] = 0x7F;
    }
  }
}

// The characters ICU writes as the bytes Windows writes for them.
std::u16string RotateForEncoding(const char16_t* p, size_t n) {
  std::u16string text(p, n);
  for (char16_t& c : text) {
    if (c == 0x1A) {
      c = 0x1C;
    } else if (c == 0x1C) {
      c = 0x7F;
    } else if (c == 0x7F) {
      c = 0x1A;
    }
  }
  return text;
}

// Opens a converter that replaces unmappable characters with "?" (and, because the substitute
// is no longer the SUB control, invalid input with U+FFFD). Null when ICU cannot serve the name
// as a narrow encoding.
ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(name.c_str(), &err));
  if (U_FAILURE(err) || !cnv) return nullptr;
  switch (ucnv_getType(cnv.get())) {
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF16:
    case UCNV_UTF32:
      return nullptr;  // not narrow text: a code-unit length would be meaningless
    default:
      break;
  }
  ucnv_setSubstChars(cnv.get(), "?", 1, &err);
  const void* pContext = RotatesControls(cnv.get()) ? &kRotatedControls : nullptr;
  ucnv_setFromUCallBack(cnv.get(), &SubstituteEveryCharacter, pContext, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return cnv;
}

// Charset names (compared without case) of the code pages converted by Windows' tables, as
// locales, hosts and Windows spell them; "windows-N", "cpN", "ibmN" and "ibm-N" name page N.
struct CTableAlias {
  const char* name;
  unsigned codePage;
};
constexpr CTableAlias kTableAliases[] = {
    {"shift_jis", 932},      {"shift-jis", 932},     {"sjis", 932},        {"windows-31j", 932},
    {"ms_kanji", 932},       {"x-sjis", 932},        {"ms932", 932},       {"gbk", 936},
    {"gb2312", 936},         {"euc-cn", 936},        {"euccn", 936},       {"x-gbk", 936},
    {"ms936", 936},          {"euc-kr", 949},        {"euckr", 949},       {"uhc", 949},
    {"ks_c_5601-1987", 949}, {"ms949", 949},         {"big5", 950},        {"x-x-big5", 950},
    {"ms950", 950},          {"tis-620", 874},       {"tis620", 874},      {"johab", 1361},
    {"koi8-r", 20866},       {"koi8r", 20866},       {"koi8-u", 21866},    {"koi8u", 21866},
    {"us-ascii", 20127},     {"ascii", 20127},       {"macintosh", 10000}, {"euc-jp", 20932},
    {"eucjp", 20932},        {"iso-8859-13", 28603}, {"iso885913", 28603}, {"iso-8859-15", 28605},
    {"iso885915", 28605},
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The number after prefix in name ("cp1251" with "cp" gives 1251), 0 when the rest is not one.
unsigned NumberAfter(const std::string& name, const char* pszPrefix) {
  const size_t iPrefix = std::strlen(pszPrefix);
  if (name.size() <= iPrefix || name.size() > iPrefix + 5 ||
      name.compare(0, iPrefix, pszPrefix) != 0) {
    return 0;
  }
  const std::string digits = name.substr(iPrefix);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<unsigned>(std::stoul(digits));
}

// The code page with Windows' table that a charset name stands for; 0 when none.
unsigned TableCodePageOf(const std::string& name) {
  const std::string lower = Lower(name);
  for (const CTableAlias& alias : kTableAliases) {
    if (lower == alias.name) return alias.codePage;
  }
  unsigned codePage = 0;
  for (const char* pszPrefix : {"windows-", "cp", "x-cp", "ibm-", "ibm"}) {
    codePage = NumberAfter(lower, pszPrefix);
    if (codePage != 0) break;
  }
  // ISO-8859-1 to -9 are Windows' 28591 to 28599 (-13 and -15 are in the table).
  for (const char* pszPrefix : {"iso-8859-", "iso8859-", "iso_8859-", "iso8859"}) {
    const unsigned iPart = codePage == 0 ? NumberAfter(lower, pszPrefix) : 0;
    if (iPart >= 1 && iPart <= 9) codePage = 28590 + iPart;
  }
  return codePage != 0 && FindLegacyCodePage(codePage) != nullptr ? codePage : 0;
}

// ICU's canonical name for a charset name, empty when ICU does not know it.
std::string IcuCanonicalName(const std::string& name) {
  ConverterPtr cnv = OpenConverter(name);
  if (!cnv) return std::string();
  UErrorCode err = U_ZERO_ERROR;
  const char* pszCanonical = ucnv_getName(cnv.get(), &err);
  return U_SUCCESS(err) && pszCanonical != nullptr ? pszCanonical : name;
}

// A page of Windows' tables, named as ICU names it where ICU knows it.
CCharset TableCharset(unsigned codePage, const std::string& icuName) {
  CCharset charset;
  charset.kind = Kind::kTable;
  charset.table = FindLegacyCodePage(codePage);
  charset.name = icuName.empty() ? "windows-" + std::to_string(codePage) : icuName;
  return charset;
}

CCharset ClassifyName(const std::string& name) {
  CCharset charset;
  if (name.empty()) return charset;
  ConverterPtr cnv = OpenConverter(name);
  if (cnv && ucnv_getType(cnv.get()) == UCNV_UTF8) {
    charset.kind = Kind::kUtf8;
    charset.name = "UTF-8";
    return charset;
  }
  const std::string canonical = cnv ? IcuCanonicalName(name) : std::string();
  if (const unsigned codePage = TableCodePageOf(name)) return TableCharset(codePage, canonical);
  if (!cnv) return charset;
  charset.kind = Kind::kIcu;
  charset.name = canonical;
  return charset;
}

// The narrow code pages Windows has (Microsoft's list of code page identifiers). ICU knows many
// more under "ibm-N"; Windows' own functions refuse those numbers, and so does this backend.
bool IsWindowsCodePage(unsigned codePage) {
  struct CRange {
    unsigned first;
    unsigned last;
  };
  static constexpr CRange kRanges[] = {
      {37, 37},       {437, 437},     {500, 500},     {708, 710},     {720, 720},
      {737, 737},     {775, 775},     {850, 850},     {852, 852},     {855, 855},
      {857, 858},     {860, 866},     {869, 870},     {874, 875},     {932, 932},
      {936, 936},     {949, 950},     {1026, 1026},   {1047, 1047},   {1140, 1149},
      {1250, 1258},   {1361, 1361},   {10000, 10008}, {10010, 10010}, {10017, 10017},
      {10021, 10021}, {10029, 10029}, {10079, 10079}, {10081, 10082}, {20000, 20005},
      {20105, 20108}, {20127, 20127}, {20261, 20261}, {20269, 20269}, {20273, 20273},
      {20277, 20278}, {20280, 20280}, {20284, 20285}, {20290, 20290}, {20297, 20297},
      {20420, 20420}, {20423, 20424}, {20833, 20833}, {20838, 20838}, {20866, 20866},
      {20871, 20871}, {20880, 20880}, {20905, 20905}, {20924, 20924}, {20932, 20932},
      {20936, 20936}, {20949, 20949}, {21025, 21025}, {21027, 21027}, {21866, 21866},
      {28591, 28599}, {28603, 28603}, {28605, 28605}, {29001, 29001}, {38598, 38598},
      {50220, 50222}, {50225, 50225}, {50227, 50227}, {50229, 50229}, {50930, 50931},
      {50933, 50933}, {50935, 50937}, {50939, 50939}, {51932, 51932}, {51936, 51936},
      {51949, 51950}, {52936, 52936}, {54936, 54936}, {57002, 57011}, {65000, 65000},
  };
  for (const CRange& range : kRanges) {
    if (codePage >= range.first && codePage <= range.last) return true;
  }
  return false;
}

const CCharset& Ansi();

// A code page other than 0 by its Windows number.
CCharset ClassifyNumber(unsigned codePage) {
  // The OEM and the thread's ANSI code page: Linux has only the one narrow set.
  if (codePage == 1 || codePage == 3) return Ansi();
  if (FindLegacyCodePage(codePage) != nullptr) {
    std::string icuName;
    for (const CCodePageName& entry : kCodePageNames) {
      if (entry.codePage == codePage) icuName = IcuCanonicalName(entry.name);
    }
    for (const char* pszPrefix : {"windows-", "ibm-"}) {
      if (icuName.empty()) icuName = IcuCanonicalName(pszPrefix + std::to_string(codePage));
    }
    return TableCharset(codePage, icuName);
  }
  for (const CCodePageName& entry : kCodePageNames) {
    if (entry.codePage == codePage) return ClassifyName(entry.name);
  }
  if (!IsWindowsCodePage(codePage)) return CCharset();
  for (const char* pszPrefix : {"windows-", "ibm-"}) {
    CCharset charset = ClassifyName(pszPrefix + std::to_string(codePage));
    if (charset.kind != Kind::kUnusable) return charset;
  }
  return CCharset();
}

bool IsDecimal(const char* psz) {
  if (*psz == '\0') return false;
  for (; *psz != '\0'; ++psz) {
    if (*psz < '0' || *psz > '9') return false;
  }
  return true;
}

// The charset part of a locale name ("zh_CN.GBK@mod" gives "GBK"); empty when there is none.
std::string LocaleCodeset() {
  std::string locale;
  for (const char* pszVar : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* pszValue = std::getenv(pszVar);
    if (pszValue != nullptr && *pszValue != '\0') {
      locale = pszValue;
      break;
    }
  }
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return std::string();
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

CCharset ResolveAnsi() {
  const char* pszOverride = std::getenv("BASE_ANSI_CODEPAGE");
  if (pszOverride != nullptr && *pszOverride != '\0') {
    CCharset charset;
    if (IsDecimal(pszOverride)) {
      const unsigned long codePage = std::strtoul(pszOverride, nullptr, 10);
      // 0 names the ANSI set itself, so it overrides nothing.
      if (codePage != 0 && codePage <= 0xFFFFFFFFUL)
        charset = ClassifyNumber(static_cast<unsigned>(codePage));
    } else {
      charset = ClassifyName(pszOverride);
    }
    if (charset.kind != Kind::kUnusable) return charset;
  }
  CCharset charset = ClassifyName(LocaleCodeset());
  if (charset.kind != Kind::kUnusable) return charset;
  charset.kind = Kind::kUtf8;
  charset.name = "UTF-8";
  return charset;
}

const CCharset& Ansi() {
  static const CCharset s_ansi = ResolveAnsi();
  return s_ansi;
}

// What a code page resolves to for one call. cnv is owned by the thread's cache, or by owned
// when the cache is full.
struct CHandle {
  Kind kind = Kind::kUnusable;
  UConverter* cnv = nullptr;
  ConverterPtr owned;
  const CLegacyCodePage* table = nullptr;
};

CHandle Open(unsigned codePage) {
  const CCharset charset = codePage == kCodePageAnsi ? Ansi() : ClassifyNumber(codePage);
  CHandle handle;
  handle.kind = charset.kind;
  handle.table = charset.table;
  if (charset.kind != Kind::kIcu) return handle;
  handle.owned = OpenConverter(charset.name);
  handle.cnv = handle.owned.get();
  if (handle.cnv == nullptr) handle.kind = Kind::kUnusable;
  return handle;
}

// ICU converters are not thread-safe and costly to open, so each thread keeps those of the
// first few code pages it uses; entries are never dropped, so a handle stays valid for the
// thread's life.
class CConverterCache {
 public:
  CHandle Get(unsigned codePage) {
    for (const CEntry& entry : m_entries) {
      if (entry.codePage == codePage)
        return CHandle{entry.kind, entry.cnv.get(), nullptr, entry.table};
    }
    CHandle handle = Open(codePage);
    if (m_entries.size() >= kMaxEntries) return handle;
    m_entries.push_back(CEntry{codePage, handle.kind, std::move(handle.owned), handle.table});
    return handle;
  }

 private:
  struct CEntry {
    unsigned codePage;
    Kind kind;
    ConverterPtr cnv;
    const CLegacyCodePage* table;
  };
  static constexpr size_t kMaxEntries = 16;
  std::vector<CEntry> m_entries;
};

// The UTF-8 and table pages are found without the thread's cache, which only ICU needs.
CHandle Lookup(unsigned codePage) {
  if (codePage == kCodePageUtf8) return CHandle{Kind::kUtf8, nullptr, nullptr, nullptr};
  if (codePage == kCodePageAnsi) {
    const CCharset& ansi = Ansi();
    if (ansi.kind == Kind::kUtf8 || ansi.kind == Kind::kTable)
      return CHandle{ansi.kind, nullptr, nullptr, ansi.table};
  } else if (const CLegacyCodePage* table = FindLegacyCodePage(codePage)) {
    return CHandle{Kind::kTable, nullptr, nullptr, table};
  }
  thread_local CConverterCache t_cache;
  return t_cache.Get(codePage);
}

constexpr size_t kChunkUnits = 8192;

// Decodes bytes through cnv into UTF-16 chunks handed to onChunk(const char16_t*, size_t); a
// surrogate pair never straddles two chunks. False on an ICU failure other than a full chunk.
template <typename OnChunk>
bool IcuDecode(UConverter* cnv, const char* pText, size_t iLength, OnChunk&& onChunk) {
  ucnv_resetToUnicode(cnv);
  char16_t buffer[kChunkUnits];
  const char* src = pText;
  const char* const srcEnd = pText + iLength;
  size_t iCarry = 0;
  const bool bRotated = HasRotatedControls(cnv);
  for (;;) {
    UChar* target = buffer + iCarry;
    const size_t iCarry0 = iCarry;  // units already turned back in the last round
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, buffer + kChunkUnits, &src, srcEnd, nullptr, true, &err);
    if (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR) return false;
    size_t iUnits = static_cast<size_t>(target - buffer);
    const bool bMore = err == U_BUFFER_OVERFLOW_ERROR;
    iCarry = 0;
    if (bMore && iUnits > 0 && (buffer[iUnits - 1] & 0xFC00) == 0xD800) iCarry = 1;
    if (bRotated) UnrotateDecoded(buffer + iCarry0, iUnits - iCarry0);
    onChunk(buffer, iUnits - iCarry);
    if (!bMore) return true;
    if (iCarry != 0) buffer[0] = buffer[iUnits - 1];
  }
}

bool IcuEncodeAsIs(UConverter* cnv, const char16_t* pText, size_t iLength, std::string* pOut) {
  char buffer[kChunkUnits * 2];
  const UChar* src = pText;
  const UChar* const srcEnd = pText + iLength;
  for (;;) {
    char* target = buffer;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, buffer + sizeof(buffer), &src, srcEnd, nullptr, true, &err);
    if (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR) return false;
    pOut->append(buffer, static_cast<size_t>(target - buffer));
    if (err != U_BUFFER_OVERFLOW_ERROR) return true;
  }
}

// Encodes UTF-16 through cnv, appending to *pOut. False on an ICU failure.
bool IcuEncode(UConverter* cnv, const char16_t* pText, size_t iLength, std::string* pOut) {
  if (HasRotatedControls(cnv)) {
    const std::u16string rotated = RotateForEncoding(pText, iLength);
    ucnv_resetFromUnicode(cnv);
    return IcuEncodeAsIs(cnv, rotated.data(), rotated.size(), pOut);
  }
  ucnv_resetFromUnicode(cnv);
  return IcuEncodeAsIs(cnv, pText, iLength, pOut);
}
bool IcuToWide(UConverter* cnv, const char* pText, size_t iLength, std::wstring* pOut) {
  std::wstring result;
  const bool bOk = IcuDecode(cnv, pText, iLength, [&](const char16_t* p, size_t n) {
    const size_t iOld = result.size();
    result.resize(iOld + Utf16ToUtf32Length(p, n));
    Utf16ToUtf32(p, n, &result[iOld]);
  });
  if (!bOk) return false;
  pOut->swap(result);
  return true;
}

// Decodes straight into *pOut, reusing its storage.
bool IcuToUtf8(UConverter* cnv, const char* pText, size_t iLength, std::string* pOut) {
  pOut->reserve(iLength + iLength / 2);
  pOut->clear();
  return IcuDecode(cnv, pText, iLength,
                   [&](const char16_t* p, size_t n) { AppendUtf16AsUtf8(p, n, pOut); });
}

bool Utf16ToIcu(UConverter* cnv, const std::u16string& text, std::string* pOut) {
  std::string result;
  result.reserve(text.size());
  if (!IcuEncode(cnv, text.data(), text.size(), &result)) return false;
  pOut->swap(result);
  return true;
}

bool Utf8ToWideInto(const char* pText, size_t iLength, std::wstring* pOut) {
  Utf8ToWideString(pText, iLength, pOut);
  return true;
}

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide text is UTF-32 on this backend");

// Table pages. A text never decodes to more units than it has bytes, and a UTF-16 unit never
// encodes to more than two bytes.
bool TableToWide(const CLegacyCodePage& table, const char* pText, size_t iLength,
                 std::wstring* pOut) {
  std::wstring result(iLength, L'\0');
  result.resize(table.ToUtf32(pText, iLength, reinterpret_cast<char32_t*>(&result[0])));
  pOut->swap(result);
  return true;
}

bool WideToTable(const CLegacyCodePage& table, const wchar_t* pText, size_t iLength,
                 std::string* pOut) {
  const auto* pUnits = reinterpret_cast<const char32_t*>(pText);
  std::string result(table.BytesLength(pUnits, iLength), '\0');
  table.FromUtf32(pUnits, iLength, &result[0]);
  pOut->swap(result);
  return true;
}

// Decodes a chunk at a time into UTF-8, straight into *pOut's storage.
bool TableToUtf8(const CLegacyCodePage& table, const char* pText, size_t iLength,
                 std::string* pOut) {
  pOut->reserve(iLength + iLength / 2);
  pOut->clear();
  char16_t buffer[kChunkUnits];
  for (size_t iDone = 0; iDone < iLength;) {
    const size_t iTake = std::min(kChunkUnits, iLength - iDone);
    size_t iRead = iTake;
    // A pair never straddles two chunks: a lead byte at a chunk's end waits for the next.
    const size_t iUnits =
        table.ToUtf16(pText + iDone, iTake, buffer, iDone + iTake < iLength ? &iRead : nullptr);
    AppendUtf16AsUtf8(buffer, iUnits, pOut);
    iDone += iRead;
  }
  return true;
}

bool Utf16ToTable(const CLegacyCodePage& table, const std::u16string& text, std::string* pOut) {
  std::string result(table.BytesLength(text.data(), text.size()), '\0');
  table.FromUtf16(text.data(), text.size(), &result[0]);
  pOut->swap(result);
  return true;
}

}  // namespace

const std::string& AnsiCharsetName() { return Ansi().name; }

std::string CodePageCharsetName(unsigned codePage) {
  const CCharset charset = codePage == kCodePageAnsi ? Ansi() : ClassifyNumber(codePage);
  return charset.name;
}

bool MultiByteToWide(unsigned codePage, const char* pText, size_t iLength, std::wstring* pOut) {
  try {
    const CHandle entry = Lookup(codePage);
    switch (entry.kind) {
      case Kind::kUtf8:
        return Utf8ToWideInto(pText, iLength, pOut);
      case Kind::kTable:
        return TableToWide(*entry.table, pText, iLength, pOut);
      case Kind::kIcu:
        return IcuToWide(entry.cnv, pText, iLength, pOut);
      case Kind::kUnusable:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}

bool WideToMultiByte(unsigned codePage, const wchar_t* pText, size_t iLength, std::string* pOut) {
  try {
    const CHandle entry = Lookup(codePage);
    switch (entry.kind) {
      case Kind::kUtf8:
        Utf32ToUtf8String(pText, iLength, pOut);
        return true;
      case Kind::kTable:
        return WideToTable(*entry.table, pText, iLength, pOut);
      case Kind::kIcu: {
        std::u16string text(Utf32ToUtf16Length(pText, iLength), u'\0');
        Utf32ToUtf16(pText, iLength, &text[0]);
        return Utf16ToIcu(entry.cnv, text, pOut);
      }
      case Kind::kUnusable:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return false;
}

bool MultiByteToMultiByte(unsigned fromCodePage, unsigned toCodePage, const char* pText,
                          size_t iLength, std::string* pOut) {
  try {
    const CHandle from = Lookup(fromCodePage);
    const CHandle to = Lookup(toCodePage);
    if (from.kind == Kind::kUnusable || to.kind == Kind::kUnusable) return false;
    if (from.kind == Kind::kUtf8 && to.kind == Kind::kUtf8 &&
        Utf8ValidPrefix(pText, iLength) == iLength) {
      pOut->assign(pText, iLength);
      return true;
    }
    if (from.kind == Kind::kTable && to.kind == Kind::kUtf8)
      return TableToUtf8(*from.table, pText, iLength, pOut);
    if (from.kind == Kind::kUtf8 && to.kind == Kind::kTable) {
      std::u16string text(Utf8ToUtf16Length(pText, iLength), u'\0');
      Utf8ToUtf16(pText, iLength, &text[0]);
      return Utf16ToTable(*to.table, text, pOut);
    }
    if (from.kind == Kind::kIcu && to.kind == Kind::kUtf8)
      return IcuToUtf8(from.cnv, pText, iLength, pOut);
    if (from.kind == Kind::kUtf8 && to.kind == Kind::kIcu) {
      std::u16string text(Utf8ToUtf16Length(pText, iLength), u'\0');
      Utf8ToUtf16(pText, iLength, &text[0]);
      return Utf16ToIcu(to.cnv, text, pOut);
    }
    std::wstring wide;
    if (!MultiByteToWide(fromCodePage, pText, iLength, &wide)) return false;
    return WideToMultiByte(toCodePage, wide.data(), wide.size(), pOut);
  } catch (const std::bad_alloc&) {
  }
  return false;
}

int64_t MultiByteUtf16Length(unsigned codePage, const char* pText, size_t iLength) {
  try {
    const CHandle entry = Lookup(codePage);
    switch (entry.kind) {
      case Kind::kUtf8:
        return static_cast<int64_t>(Utf8ToUtf16Length(pText, iLength));
      case Kind::kTable:
        return static_cast<int64_t>(entry.table->Utf16Length(pText, iLength));
      case Kind::kIcu: {
        size_t iUnits = 0;
        if (!IcuDecode(entry.cnv, pText, iLength, [&](const char16_t*, size_t n) { iUnits += n; }))
          return -1;
        return static_cast<int64_t>(iUnits);
      }
      case Kind::kUnusable:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return -1;
}

}  // namespace Base::platform

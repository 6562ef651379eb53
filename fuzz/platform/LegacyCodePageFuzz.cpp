// fuzz-seconds: 30
// The tables of Windows' code pages on any bytes: counts agree with what the conversions write,
// nothing exceeds its bound, a text converted in pieces reads as converted whole, and the seam's
// conversions (to wide text, to UTF-8 and back) agree with the tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/CodePage.h"
#include "platform/posix/LegacyCodePage.h"

namespace bp = Base::platform;

namespace {

void Check(bool bCondition) {
  if (!bCondition) std::abort();
}

}  // namespace

// The first byte picks the page, the second where the text is cut in two; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  if (iSize < 2) return 0;
  const auto& pages = bp::LegacyCodePages();
  const unsigned codePage = pages[pData[0] % pages.size()];
  const bp::CLegacyCodePage* pTable = bp::FindLegacyCodePage(codePage);
  Check(pTable != nullptr);
  const char* p = reinterpret_cast<const char*>(pData + 2);
  const size_t n = iSize - 2;

  std::u16string whole(n, u'\0');
  const size_t iUnits = pTable->ToUtf16(p, n, whole.empty() ? nullptr : &whole[0]);
  Check(iUnits <= n && iUnits == pTable->Utf16Length(p, n));
  whole.resize(iUnits);
  for (char16_t c : whole) Check(c < 0xD800 || c > 0xDFFF);

  // In two pieces, the first read as a piece that more text follows.
  const size_t iCut = n == 0 ? 0 : pData[1] % (n + 1);
  std::u16string pieces(n, u'\0');
  size_t iRead = 0;
  size_t iFirst = pTable->ToUtf16(p, iCut, pieces.empty() ? nullptr : &pieces[0], &iRead);
  Check(iRead <= iCut && iCut - iRead <= 1);
  iFirst += pTable->ToUtf16(p + iRead, n - iRead, pieces.empty() ? nullptr : &pieces[iFirst]);
  pieces.resize(iFirst);
  Check(pieces == whole);

  // Back to bytes: at most two a unit, counted as written.
  std::string bytes(2 * whole.size(), '\0');
  const size_t iBytes =
      pTable->FromUtf16(whole.data(), whole.size(), bytes.empty() ? nullptr : &bytes[0]);
  Check(iBytes == pTable->BytesLength(whole.data(), whole.size()) && iBytes <= 2 * whole.size());

  // The seam gives the same, wide and through UTF-8.
  std::wstring wide;
  Check(bp::MultiByteToWide(codePage, p, n, &wide));
  Check(wide == std::wstring(whole.begin(), whole.end()));
  std::string utf8;
  Check(bp::MultiByteToMultiByte(codePage, bp::kCodePageUtf8, p, n, &utf8));
  std::wstring viaUtf8;
  Check(bp::MultiByteToWide(bp::kCodePageUtf8, utf8.data(), utf8.size(), &viaUtf8));
  Check(viaUtf8 == wide);
  std::string narrow;
  Check(bp::WideToMultiByte(codePage, wide.data(), wide.size(), &narrow));
  Check(narrow == bytes.substr(0, iBytes));
  std::string fromUtf8;
  Check(bp::MultiByteToMultiByte(bp::kCodePageUtf8, codePage, utf8.data(), utf8.size(), &fromUtf8));
  Check(fromUtf8 == narrow);
  Check(bp::MultiByteUtf16Length(codePage, p, n) == static_cast<int64_t>(iUnits));
  return 0;
}

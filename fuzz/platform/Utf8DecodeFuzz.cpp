// fuzz-seconds: 30
// The UTF-8 decoder and the wide encoders: the fast paths must agree with the scalar path,
// every output must be well-formed, and re-encoding must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/StringUtil.h"
#include "platform/CodePage.h"
#include "platform/posix/UnicodeTranscode.h"

namespace bp = Base::platform;

namespace {

void Check(bool bCondition) {
  if (!bCondition) std::abort();
}

bool IsScalarValue(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

void CheckUtf8Input(const char* p, size_t n) {
  std::wstring wide = L"old";
  bp::Utf8ToWideString(p, n, &wide);
  std::wstring scalar(n, L'\0');
  scalar.resize(bp::Utf8ToUtf32Scalar(p, n, &scalar[0]));
  Check(wide == scalar);
  Check(bp::Utf8ToUtf32Length(p, n) == wide.size());
  for (wchar_t c : wide) Check(IsScalarValue(c));

  std::string back;
  bp::Utf32ToUtf8String(wide.data(), wide.size(), &back);
  Check(bp::Utf8ValidPrefix(back.data(), back.size()) == back.size());
  if (bp::Utf8ValidPrefix(p, n) == n) Check(back == std::string(p, n));
  // Decoding cleaned text changes nothing more.
  std::wstring again;
  bp::Utf8ToWideString(back.data(), back.size(), &again);
  Check(again == wide);

  Check(static_cast<size_t>(bp::MultiByteUtf16Length(bp::kCodePageUtf8, p, n)) ==
        bp::Utf8ToUtf16Length(p, n));

  // Through the ICU path as GBK bytes: whatever they hold, the UTF-8 result is well-formed.
  std::string fromGbk;
  Check(bp::MultiByteToMultiByte(936, bp::kCodePageUtf8, p, n, &fromGbk));
  Check(bp::Utf8ValidPrefix(fromGbk.data(), fromGbk.size()) == fromGbk.size());
}

void CheckWideInput(const uint8_t* data, size_t size) {
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(&wide[0], data, wide.size() * sizeof(wchar_t));
  std::string fast = "old";
  bp::Utf32ToUtf8String(wide.data(), wide.size(), &fast);
  std::string scalar(wide.size() * 4, '\0');
  scalar.resize(bp::Utf32ToUtf8Scalar(wide.data(), wide.size(), &scalar[0]));
  Check(fast == scalar);
  Check(bp::Utf32ToUtf8Length(wide.data(), wide.size()) == fast.size());
  Check(bp::Utf8ValidPrefix(fast.data(), fast.size()) == fast.size());

  std::u16string utf16(bp::Utf32ToUtf16Length(wide.data(), wide.size()), u'\0');
  bp::Utf32ToUtf16(wide.data(), wide.size(), &utf16[0]);
  std::string viaUtf16;
  bp::AppendUtf16AsUtf8(utf16.data(), utf16.size(), &viaUtf16);
  Check(viaUtf16 == fast);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckUtf8Input(reinterpret_cast<const char*>(data), size);
  CheckWideInput(data, size);
  return 0;
}

// The exported code-page conversions and string helpers exactly as clients compile against
// them: a signature that drifts breaks every client that names it, so each one is pinned here.
#include <string>
#include <type_traits>
#include <vector>

#include "Base/StringUtil.h"
#include "tests/support/PinSignature.h"

namespace {

#define PIN BASE_PIN_SIGNATURE
using std::string;
using std::wstring;

PIN(bool (*)(const char*, unsigned __int64, string*), Base::UTF8ToLocal);
PIN(bool (*)(const char*, unsigned __int64, string*), Base::LocalToUTF8);
PIN(bool (*)(const char*, unsigned __int64, wstring*), Base::UTF8ToWide);
PIN(bool (*)(const wchar_t*, unsigned __int64, string*), Base::WideToUTF8);
PIN(bool (*)(const char*, unsigned __int64, wstring*), Base::LocalToWide);
PIN(bool (*)(const wchar_t*, unsigned __int64, string*), Base::WideToLocal);
PIN(string (*)(const string&), Base::UTF8ToLocal);
PIN(string (*)(const string&), Base::LocalToUTF8);
PIN(wstring (*)(const string&), Base::UTF8ToWide);
PIN(string (*)(const wstring&), Base::WideToUTF8);
PIN(wstring (*)(const string&), Base::LocalToWide);
PIN(string (*)(const wstring&), Base::WideToLocal);
PIN(wstring (*)(const string&), Base::StringToWString);
PIN(std::vector<string> (*)(const string&, const string&), Base::vStringSplit);

namespace SU = Base::StringUtil;
PIN(string (*)(const char*, const string&, const string&), SU::StringReplace);
PIN(string (*)(const string&, const string&, const string&), SU::StringReplace);
PIN(string (*)(const string&, unsigned __int64, const string&, const string&), SU::StringReplace);
PIN(string (*)(const string&), SU::UpperCase);
PIN(string (*)(const string&), SU::LowerCase);
PIN(string (*)(const string&), SU::Local2UTF8);
PIN(string (*)(const string&), SU::UTF82Local);
PIN(bool (*)(const string&), SU::ContainsIllegalCharacters);
PIN(string (*)(const char*, ...), SU::str_fmt);
PIN(int (*)(const string&, SU::STR_TYPE), SU::str_len);
// The enumeration's value is the code-page number itself.
static_assert(std::is_same_v<std::underlying_type_t<SU::STR_TYPE>, int>);
static_assert(sizeof(unsigned __int64) == 8);

#undef PIN

}  // namespace

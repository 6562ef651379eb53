// fuzz-seconds: 30
// vStringSplit and StringReplace against their definitions. The input is
// "text \x00 separator-or-from \x00 to".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/StringUtil.h"

namespace {

void Check(bool bCondition) {
  if (!bCondition) std::abort();
}

// Left to right, without overlaps, inserted text never searched again; an empty from matches
// before every character and after the last one.
std::string ReferenceReplace(const std::string& text, const std::string& from,
                             const std::string& to) {
  std::string out;
  size_t i = 0;
  while (i <= text.size()) {
    if (text.compare(i, from.size(), from) == 0 && i + from.size() <= text.size()) {
      out += to;
      if (from.empty()) {
        if (i < text.size()) out += text[i];
        ++i;
      } else {
        i += from.size();
      }
    } else {
      if (i < text.size()) out += text[i];
      ++i;
    }
  }
  return out;
}

void CheckSplit(const std::string& text, const std::string& separator) {
  const std::vector<std::string> pieces = Base::vStringSplit(text, separator);
  if (separator.empty() || text.empty()) {
    Check(pieces.empty());
    return;
  }
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Check(pieces[i].find(separator) == std::string::npos);
    if (i != 0) joined += separator;
    joined += pieces[i];
  }
  // Only a separator at the very end leaves no piece behind.
  Check(joined == text || joined + separator == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  const size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
  const std::string text = input.substr(0, a);
  const std::string from = a == std::string::npos ? "" : input.substr(a + 1, b - a - 1);
  const std::string to = b == std::string::npos ? "" : input.substr(b + 1, 64);

  CheckSplit(text, from);
  CheckSplit(input, from);

  const std::string expected = ReferenceReplace(text, from, to);
  Check(Base::StringUtil::StringReplace(text.c_str(), from, to) == expected);
  Check(Base::StringUtil::StringReplace(input, from, to) == expected);
  Check(Base::StringUtil::StringReplace(text + "tail", text.size(), from, to) == expected);
  return 0;
}

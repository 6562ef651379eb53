// Splitting, replacing, case mapping and file-name checks on byte strings.
#include <cctype>
#include <cstring>

#include "Base/StringUtil.h"

namespace Base {

std::vector<std::string> vStringSplit(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) return pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t found = text.find(separator, pos);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(pos));
      break;
    }
    pieces.push_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  return pieces;
}

namespace StringUtil {

namespace {

// Builds the result in one pass: inserted text is never searched again.
std::string ReplaceAll(const char* pText, size_t iLength, const std::string& from,
                       const std::string& to) {
  std::string result;
  if (from.empty()) {
    result.reserve(iLength + (iLength + 1) * to.size());
    result += to;
    for (size_t i = 0; i < iLength; ++i) {
      result += pText[i];
      result += to;
    }
    return result;
  }
  const std::string source(pText, iLength);
  result.reserve(iLength);
  size_t pos = 0;
  for (size_t found = source.find(from); found != std::string::npos;
       found = source.find(from, pos)) {
    result.append(source, pos, found - pos);
    result += to;
    pos = found + from.size();
  }
  result.append(source, pos, std::string::npos);
  return result;
}

}  // namespace

std::string StringReplace(const char* pszSource, const std::string& from, const std::string& to) {
  if (pszSource == nullptr) return ReplaceAll("", 0, from, to);
  return ReplaceAll(pszSource, std::strlen(pszSource), from, to);
}

std::string StringReplace(const std::string& source, const std::string& from,
                          const std::string& to) {
  return StringReplace(source.c_str(), from, to);
}

std::string StringReplace(const std::string& source, unsigned __int64 iLength,
                          const std::string& from, const std::string& to) {
  if (iLength >= source.size()) return StringReplace(source, from, to);
  return StringReplace(source.substr(0, static_cast<size_t>(iLength)), from, to);
}

// The byte goes to the C library as a signed char value, as callers' code always did; glibc's
// tables cover -128..255, so bytes 0x80 and above map safely (to themselves in the C locale).
std::string UpperCase(const std::string& text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<signed char>(c)));
  return result;
}

std::string LowerCase(const std::string& text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<signed char>(c)));
  return result;
}

bool ContainsIllegalCharacters(const std::string& text) {
  static const char kIllegal[] = "\\/:*?\"<>|";
  return text.find_first_of(kIllegal, 0, sizeof(kIllegal) - 1) != std::string::npos;
}

}  // namespace StringUtil
}  // namespace Base

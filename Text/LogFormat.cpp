/*
 * Builds log text of the shape "<name> [bracket] - message" from a printf-style format. The
 * single-name overloads go through FormatFixed and Join; the list overloads go through ListForm,
 * which formats the message at full length and then caps the finished line. The public functions
 * own va_start and va_end, while the helpers consume the list, so one va_start serves one helper
 * call.
 */
#include "Base/LogFormat.h"

#include <cstdarg>
#include <cstdio>

#include "Base/StringUtil.h"

namespace lpclog {

namespace {

constexpr size_t kTextBuffer = 4096;
constexpr size_t kListLimit = 4096;

// Formats into the fixed 4096-byte buffer: texts longer than 4095 characters are cut there.
std::string FormatFixed(const char* pszFormat, va_list args) {
  char szText[kTextBuffer] = {};
  if (pszFormat != nullptr) std::vsnprintf(szText, sizeof(szText), pszFormat, args);
  return std::string(szText);
}

// Measures on a copy, because vsnprintf uses up the list it is given and the second pass needs
// args unread. The extra byte holds the terminator and is trimmed off afterwards.
std::string FormatExact(const char* pszFormat, va_list args) {
  if (pszFormat == nullptr) return std::string();
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, pszFormat, measure);
  va_end(measure);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), pszFormat, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string Join(const std::string& name, const std::string& bracket, const std::string& text) {
  std::string result;
  if (!name.empty()) result = "<" + name + ">";
  // Name "net", bracket "7" and text "up" give "<net> [7] - up"; with name and bracket empty the
  // result is "- up".
  if (!bracket.empty()) result += (result.empty() ? "[" : " [") + bracket + "]";
  result += (result.empty() ? "- " : " - ") + text;
  return result;
}

}  // namespace

std::string MakeStringFormat(std::string name, const std::string& tag, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  std::string text = FormatFixed(pszFormat, args);
  va_end(args);
  return Join(name, tag, text);
}

std::string MakeStringFormat(std::string name, const int& code, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  std::string text = FormatFixed(pszFormat, args);
  va_end(args);
  return Join(name, std::to_string(code), text);
}

namespace {

std::string ListForm(const std::string* pNames, size_t iNames, const std::string& tag,
                     const char* pszFormat, va_list args) {
  std::string text = FormatExact(pszFormat, args);
  if (iNames == 0 && tag.empty() && text.empty()) return std::string();

  std::string angle;
  if (iNames != 0) {
    angle = "<";
    // Every name brings a comma and the last comma turns into the bracket: "a" and "b" give
    // "<a,b," and then "<a,b>".
    for (size_t i = 0; i < iNames; ++i) angle += pNames[i] + ",";
    angle.back() = '>';
  }
  const bool bNames = iNames != 0;
  // An empty part keeps a bare "%s", so the three arguments below always match three conversions.
  const char* pszTag = tag.empty() ? "%s" : (bNames ? " [%s]" : "[%s]");
  const char* pszText = text.empty() ? "%s" : (bNames || !tag.empty() ? " - %s" : "- %s");
  const std::string format = std::string("%s") + pszTag + pszText;
  std::string result =
      Base::StringUtil::str_fmt(format.c_str(), angle.c_str(), tag.c_str(), text.c_str());
  // The cap covers names and tag too, so a long prefix leaves less room for the message.
  if (result.size() > kListLimit) result.resize(kListLimit);
  return result;
}

}  // namespace

std::string MakeStringFormat(std::vector<std::string> names, const std::string& tag,
                             const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  std::string result = ListForm(names.data(), names.size(), tag, pszFormat, args);
  va_end(args);
  return result;
}

std::string MakeStringFormat(std::initializer_list<std::string> names, const std::string& tag,
                             const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  std::string result = ListForm(names.begin(), names.size(), tag, pszFormat, args);
  va_end(args);
  return result;
}

}  // namespace lpclog

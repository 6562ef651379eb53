// basetool base64 encode|decode [FILE]: Base64 through the library's table-driven codec.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Base64.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/InputFile.h"

namespace {

const char kUsage[] =
    "usage: basetool base64 encode [--wrap N] [FILE]\n"
    "       basetool base64 decode [FILE]\n"
    "\n"
    "Reads FILE (standard input when FILE is missing or \"-\") and writes to standard output.\n"
    "  encode  writes the Base64 text of the bytes (standard alphabet, \"=\" padding), followed\n"
    "          by one newline; --wrap N breaks it into lines of N characters (0: one line,\n"
    "          the default).\n"
    "  decode  writes the bytes of a Base64 text. Line breaks anywhere and blanks at the end\n"
    "          of the input are ignored; anything else outside the alphabet is refused, with\n"
    "          the line and column of the first bad character.\n"
    "\n"
    "Exit codes: 0 success, 1 the output could not be written, 2 bad input (a file that cannot\n"
    "be read, invalid Base64, or input too large).\n";

const char kEncodeUsage[] =
    "usage: basetool base64 encode [--wrap N] [FILE]\n"
    "\n"
    "Writes the Base64 text of FILE (or standard input) and a newline to standard output;\n"
    "--wrap N breaks the text into lines of N characters (0, the default: no breaks).\n";

const char kDecodeUsage[] =
    "usage: basetool base64 decode [FILE]\n"
    "\n"
    "Writes the bytes of the Base64 text in FILE (or standard input) to standard output.\n"
    "Line breaks anywhere and blanks at the end are ignored; any other character outside the\n"
    "alphabet, misplaced padding or a text cut inside a group exits with code 2 and says\n"
    "where.\n";

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsInAlphabet(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

bool WriteAll(const std::string& content) {
  errno = 0;
  if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size()) return false;
  return std::fflush(stdout) == 0;
}

int Fail(const std::string& command, const std::string& message, int code) {
  std::fprintf(stderr, "basetool base64 %s: %s\n", command.c_str(), message.c_str());
  return code;
}

// "line L, column C" of the iData-th character of the input that is not a line break.
std::string PlaceOf(const std::string& input, size_t iData) {
  size_t iLine = 1, iColumn = 1, iSeen = 0;
  for (char c : input) {
    if (c == '\n') {
      ++iLine;
      iColumn = 1;
      continue;
    }
    if (c == '\r') continue;
    if (iSeen++ == iData) break;
    ++iColumn;
  }
  return "line " + std::to_string(iLine) + ", column " + std::to_string(iColumn);
}

std::string Shown(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char szHex[8];
  std::snprintf(szHex, sizeof(szHex), "0x%02X", u);
  return szHex;
}

// Why the decoder refused text (the input without its line breaks and trailing blanks).
std::string WhyNotBase64(const std::string& input, const std::string& text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (!IsInAlphabet(text[i]) && text[i] != '=') {
      return "invalid character " + Shown(text[i]) + " at " + PlaceOf(input, i);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '=') continue;
    if (i + 2 < n || (i + 2 == n && text[n - 1] != '=')) {
      return "padding '=' before the end of the text at " + PlaceOf(input, i);
    }
  }
  if (n % 4 != 0) {
    return "the text ends inside a group of four characters (" + std::to_string(n) + " characters)";
  }
  return "input is not valid Base64";
}

// Breaks text into lines of iWidth characters; each line, the last included, ends in "\n".
std::string Wrapped(const std::string& text, size_t iWidth) {
  if (iWidth == 0) return text + '\n';
  std::string out;
  out.reserve(text.size() + text.size() / iWidth + 1);
  for (size_t i = 0; i < text.size(); i += iWidth) {
    out.append(text, i, iWidth);
    out += '\n';
  }
  return out.empty() ? "\n" : out;
}

int Encode(const std::string& content, size_t iWrap, std::string& result) {
  std::string text;
  if (!Base::Base64Encode(text, content)) {
    return Fail("encode", "input too large", basetool::kExitBadInput);
  }
  result = Wrapped(text, iWrap);
  return basetool::kExitOk;
}

int Decode(const std::string& content, std::string& result) {
  std::string text;
  text.reserve(content.size());
  for (char c : content) {
    if (!IsLineBreak(c)) text += c;
  }
  // Text files end in a newline, sometimes after blanks: forgiven at the very end only.
  const size_t end = text.find_last_not_of(" \t");
  text.resize(end == std::string::npos ? 0 : end + 1);
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    return Fail("decode", "input too large", basetool::kExitBadInput);
  }
  if (!Base::Base64Decode(result, text)) {
    return Fail("decode", WhyNotBase64(content, text), basetool::kExitBadInput);
  }
  return basetool::kExitOk;
}

// Takes "--wrap N" or "--wrap=N" out of args. False when the value is not a whole number.
bool TakeWrap(std::vector<std::string>& args, size_t* pWrap) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    size_t iTaken = 1;
    if (args[i] == "--wrap" || args[i] == "-w") {
      if (i + 1 == args.size()) return false;
      value = args[i + 1];
      iTaken = 2;
    } else if (args[i].rfind("--wrap=", 0) == 0) {
      value = args[i].substr(7);
    } else {
      continue;
    }
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *pWrap = static_cast<size_t>(std::stoul(value));
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i + iTaken));
    return true;
  }
  return true;
}

int Run(const std::string& command, std::vector<std::string> args) {
  size_t iWrap = 0;
  if (command == "encode" && !TakeWrap(args, &iWrap)) {
    return basetool::UsageError("base64 encode", "--wrap takes a whole number of columns");
  }
  if (args.size() > 1) return basetool::UsageError("base64 " + command, "too many arguments");
  const std::string path = args.empty() ? "-" : args[0];
  basetool::CInputFile input;
  if (!input.Open(path)) {
    return Fail(command, "cannot open '" + path + "': " + input.Reason(), basetool::kExitBadInput);
  }
  std::string content;
  if (!input.ReadAll(content)) {
    return Fail(command, "cannot read '" + path + "': " + input.Reason(), basetool::kExitBadInput);
  }
  std::string result;
  const int iResult =
      command == "encode" ? Encode(content, iWrap, result) : Decode(content, result);
  if (iResult != basetool::kExitOk) return iResult;
  if (!WriteAll(result)) {
    return Fail(command, "cannot write the output: " + basetool::ReasonOf(errno != 0 ? errno : EIO),
                basetool::kExitFailure);
  }
  return basetool::kExitOk;
}

int Base64Main(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return basetool::kExitBadInput;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "encode" || command == "decode") {
    if (basetool::WantsHelp(rest)) {
      std::fputs(command == "encode" ? kEncodeUsage : kDecodeUsage, stdout);
      return basetool::kExitOk;
    }
    return Run(command, rest);
  }
  if (basetool::WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return basetool::kExitOk;
  }
  return basetool::UsageError("base64", "unknown subcommand '" + command + "'");
}

}  // namespace

BASETOOL_COMMAND(Base64, "base64", "encode or decode Base64 (standard input to output)",
                 &Base64Main);

// basetool base64 encode|decode [FILE]: Base64 through the library's table-driven codec.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Base64.h"
#include "tools/basetool/Command.h"

namespace {

const char kUsage[] =
    "usage: basetool base64 encode [FILE]\n"
    "       basetool base64 decode [FILE]\n"
    "\n"
    "Reads FILE (standard input when FILE is missing or \"-\") and writes to standard output.\n"
    "  encode  writes the Base64 text of the bytes (standard alphabet, \"=\" padding, no line\n"
    "          breaks), followed by one newline.\n"
    "  decode  writes the bytes of a Base64 text. Line breaks and blanks at the end of the\n"
    "          input are ignored; anything else outside the alphabet is refused.\n"
    "\n"
    "Exit codes: 0 success, 1 the output could not be written, 2 bad input (unreadable file,\n"
    "invalid Base64, or input too large).\n";

const char kEncodeUsage[] =
    "usage: basetool base64 encode [FILE]\n"
    "\n"
    "Writes the Base64 text of FILE (or standard input) and a newline to standard output.\n";

const char kDecodeUsage[] =
    "usage: basetool base64 decode [FILE]\n"
    "\n"
    "Writes the bytes of the Base64 text in FILE (or standard input) to standard output.\n"
    "Trailing line breaks and blanks are ignored; any other character outside the alphabet, or\n"
    "misplaced padding, exits with code 2.\n";

// Closes a file the command opened; standard input stays open.
struct CInput {
  FILE* pFile = nullptr;
  ~CInput() {
    if (pFile != nullptr && pFile != stdin) std::fclose(pFile);
  }
};

bool ReadAll(FILE* pFile, std::string& content) {
  char buffer[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0) content.append(buffer, got);
  return std::ferror(pFile) == 0;
}

bool WriteAll(const std::string& content) {
  if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size()) return false;
  return std::fflush(stdout) == 0;
}

int Fail(const std::string& command, const std::string& message, int code) {
  std::fprintf(stderr, "basetool base64 %s: %s\n", command.c_str(), message.c_str());
  return code;
}

int Run(const std::string& command, const std::vector<std::string>& args) {
  if (args.size() > 1) return basetool::UsageError("base64 " + command, "too many arguments");
  const std::string path = args.empty() ? "-" : args[0];
  CInput input;
  input.pFile = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (input.pFile == nullptr) {
    return Fail(command, "cannot open '" + path + "'", basetool::kExitBadInput);
  }
  std::string content;
  if (!ReadAll(input.pFile, content)) {
    return Fail(command, "cannot read '" + path + "'", basetool::kExitBadInput);
  }

  std::string result;
  if (command == "encode") {
    if (!Base::Base64Encode(result, content)) {
      return Fail(command, "input too large", basetool::kExitBadInput);
    }
    result += '\n';
  } else {
    // Text files end in a newline; only trailing blanks and line breaks are forgiven.
    const size_t end = content.find_last_not_of(" \t\r\n");
    content.resize(end == std::string::npos ? 0 : end + 1);
    if (content.size() > static_cast<size_t>(INT_MAX)) {
      return Fail(command, "input too large", basetool::kExitBadInput);
    }
    if (!Base::Base64Decode(result, content)) {
      return Fail(command, "input is not valid Base64", basetool::kExitBadInput);
    }
  }
  if (!WriteAll(result)) return Fail(command, "cannot write the output", basetool::kExitFailure);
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

// basetool base64 encode|decode [FILE]: Base64 through the library's table-driven codec.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Base64.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/InputFile.h"
#include "tools/basetool/Progress.h"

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
    "Both stream: any size of input takes the same small memory. Decoding stops at the first\n"
    "bad character; the bytes of the text before it may have been written already (the first\n"
    "64 KiB are held back). A progress bar shows on a terminal for long inputs.\n"
    "\n"
    "Exit codes: 0 success, 1 the output could not be written, 2 bad input (a file that cannot\n"
    "be read, or invalid Base64).\n";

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

bool IsInAlphabet(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

// Writes to standard output; false, with errno telling why, when the bytes could not be written.
bool WriteOut(const char* pData, size_t iLength) {
  errno = 0;
  return std::fwrite(pData, 1, iLength, stdout) == iLength;
}

int Fail(const std::string& command, const std::string& message, int code) {
  std::fprintf(stderr, "basetool base64 %s: %s\n", command.c_str(), message.c_str());
  return code;
}

int OutputFailed(const std::string& command) {
  return Fail(command, "cannot write the output: " + basetool::ReasonOf(errno != 0 ? errno : EIO),
              basetool::kExitFailure);
}

std::string Shown(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char szHex[8];
  std::snprintf(szHex, sizeof(szHex), "0x%02X", u);
  return szHex;
}

// Both directions stream: the input is read, converted and written in blocks, so memory stays
// bounded whatever the input's size, and a full disk stops the command at once.
constexpr size_t kBlock = 3 * 64 * 1024;  // bytes per encoded block: whole groups of three

// The encoded text so far, broken into lines of iWidth characters (0: one line).
class CWrappedWriter {
 public:
  explicit CWrappedWriter(size_t iWidth) : m_iWidth(iWidth) {}
  bool Write(const char* pText, size_t iLength) {
    if (m_iWidth == 0) return WriteOut(pText, iLength);
    while (iLength > 0) {
      const size_t n = std::min(iLength, m_iWidth - m_iColumn);
      if (!WriteOut(pText, n)) return false;
      pText += n;
      iLength -= n;
      m_iColumn += n;
      if (m_iColumn == m_iWidth) {
        if (!WriteOut("\n", 1)) return false;
        m_iColumn = 0;
      }
    }
    return true;
  }
  // The last line's newline (the only one of an empty or unwrapped text).
  bool Finish() { return m_iWidth != 0 && m_iColumn == 0 && m_bAny ? true : WriteOut("\n", 1); }
  void Wrote() { m_bAny = true; }

 private:
  size_t m_iWidth;
  size_t m_iColumn = 0;
  bool m_bAny = false;
};

int Encode(basetool::CInputFile& input, const std::string& path, size_t iWrap,
           basetool::CProgress& progress) {
  std::vector<char> in(kBlock);
  std::vector<char> text(kBlock / 3 * 4 + 1);
  CWrappedWriter out(iWrap);
  size_t iHeld = 0;  // bytes in `in` not yet encoded (fewer than three between blocks)
  uint64_t iDone = 0;
  for (;;) {
    const size_t n = input.Read(in.data() + iHeld, in.size() - iHeld);
    if (n == 0 && input.Failed()) {
      return Fail("encode", "cannot read '" + path + "': " + input.Reason(),
                  basetool::kExitBadInput);
    }
    iHeld += n;
    iDone += n;
    // Padding only at the very end: encode whole groups of three until the input is done.
    const size_t iWhole = n == 0 ? iHeld : iHeld / 3 * 3;
    if (iWhole > 0) {
      const long long iText = Base::Base64Encode(in.data(), static_cast<int>(iWhole), text.data());
      if (!out.Write(text.data(), static_cast<size_t>(iText))) return OutputFailed("encode");
      if (iText > 0) out.Wrote();
      std::copy(in.begin() + static_cast<std::ptrdiff_t>(iWhole),
                in.begin() + static_cast<std::ptrdiff_t>(iHeld), in.begin());
      iHeld -= iWhole;
    }
    if (n == 0) break;
    progress.Update(iDone);
  }
  if (!out.Finish() || std::fflush(stdout) != 0) return OutputFailed("encode");
  return basetool::kExitOk;
}

// Checks the text character by character as it streams past (keeping the place of each
// character for the messages) and decodes it in whole groups of four.
class CStreamDecoder {
 public:
  // Empty, or why the text is not Base64.
  std::string Add(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const std::string why = AddChar(p[i]);
      if (!why.empty()) return why;
    }
    return std::string();
  }
  // Decodes and writes whole groups once enough are held; false when the output failed.
  bool Flush(bool bAll) {
    if (!bAll && (m_text.size() < kBatch || m_iPads > 0)) return true;
    const size_t iTake = bAll ? m_text.size() : m_text.size() / 4 * 4;
    if (iTake == 0) return true;
    std::vector<char> bytes(iTake / 4 * 3);
    const int n = Base::Base64Decode(m_text.data(), static_cast<int>(iTake), bytes.data());
    if (n < 0) {
      m_bInvalid = true;
      return true;
    }
    m_text.erase(0, iTake);
    return WriteOut(bytes.data(), static_cast<size_t>(n));
  }
  // Empty when the whole text was good, else why not.
  std::string Finish() const {
    if (m_iPads > 0 && m_iData > m_iFirstPad + 2) return PaddingTooEarly();
    if (m_iData % 4 != 0) {
      return "the text ends inside a group of four characters (" + std::to_string(m_iData) +
             " characters)";
    }
    return m_bInvalid ? "input is not valid Base64" : std::string();
  }
  bool Invalid() const { return m_bInvalid; }

 private:
  static constexpr size_t kBatch = 64 * 1024;

  std::string Place() const {
    return "line " + std::to_string(m_iLine) + ", column " + std::to_string(m_iColumn);
  }
  std::string PaddingTooEarly() const {
    return "padding '=' before the end of the text at " + m_strPadPlace;
  }
  std::string AddChar(char c) {
    if (c == '\n') {
      ++m_iLine;
      m_iColumn = 0;
      return std::string();
    }
    if (c == '\r') return std::string();
    ++m_iColumn;
    // Blanks are forgiven at the very end only, as text files end in a newline after them.
    if (c == ' ' || c == '\t') {
      if (m_strBlankPlace.empty()) {
        m_strBlankPlace = Place();
        m_cBlank = c;
      }
      return std::string();
    }
    if (!m_strBlankPlace.empty())
      return "invalid character " + Shown(m_cBlank) + " at " + m_strBlankPlace;
    if (!IsInAlphabet(c) && c != '=') return "invalid character " + Shown(c) + " at " + Place();
    if (c == '=') {
      if (m_iPads++ == 0) {
        m_iFirstPad = m_iData;
        m_strPadPlace = Place();
      }
    } else if (m_iPads > 0) {
      return PaddingTooEarly();
    }
    ++m_iData;
    m_text += c;
    return std::string();
  }

  std::string m_text;  // characters of the alphabet (and "=") not yet decoded
  uint64_t m_iData = 0;
  uint64_t m_iPads = 0;
  uint64_t m_iFirstPad = 0;
  std::string m_strPadPlace;
  std::string m_strBlankPlace;
  char m_cBlank = ' ';
  size_t m_iLine = 1;
  size_t m_iColumn = 0;
  bool m_bInvalid = false;
};

int Decode(basetool::CInputFile& input, const std::string& path, basetool::CProgress& progress) {
  std::vector<char> in(64 * 1024);
  CStreamDecoder decoder;
  uint64_t iDone = 0;
  for (;;) {
    const size_t n = input.Read(in.data(), in.size());
    if (n == 0) break;
    iDone += n;
    const std::string why = decoder.Add(in.data(), n);
    if (!why.empty()) return Fail("decode", why, basetool::kExitBadInput);
    // Hold the groups back while one may still turn out to be padded too early.
    if (!decoder.Flush(false)) return OutputFailed("decode");
    if (decoder.Invalid()) break;
    progress.Update(iDone);
  }
  if (input.Failed()) {
    return Fail("decode", "cannot read '" + path + "': " + input.Reason(), basetool::kExitBadInput);
  }
  std::string why = decoder.Finish();
  if (!why.empty()) return Fail("decode", why, basetool::kExitBadInput);
  if (!decoder.Flush(true)) return OutputFailed("decode");
  why = decoder.Finish();
  if (!why.empty()) return Fail("decode", why, basetool::kExitBadInput);
  if (std::fflush(stdout) != 0) return OutputFailed("decode");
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
  std::error_code ec;
  const uintmax_t iSize = path == "-" ? 0 : std::filesystem::file_size(path, ec);
  basetool::CProgress progress(command == "encode" ? "encoding" : "decoding",
                               ec ? 0 : static_cast<uint64_t>(iSize));
  const int iResult =
      command == "encode" ? Encode(input, path, iWrap, progress) : Decode(input, path, progress);
  progress.Finish(0);
  return iResult;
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

// The ANSI set is resolved once per process, so each environment runs in a peer process that
// sets its environment before the first conversion and writes its results to a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Base/StringUtil.h"
#include "platform/CodePage.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char sz[3];
  for (unsigned char c : bytes) {
    std::snprintf(sz, sizeof(sz), "%02X", c);
    out += sz;
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string CodePoints(const std::wstring& text) {
  std::string out;
  char sz[16];
  for (wchar_t c : text) {
    std::snprintf(sz, sizeof(sz), "%s%X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += sz;
  }
  return out;
}

// The text placed in the storage of a string of another unit type, as a caller that converts
// a buffer in place holds it: text starts at unit iOffset of *pHolder.
template <typename Holder, typename Char>
const Char* PlaceIn(Holder* pHolder, const std::basic_string<Char>& text, size_t iOffset) {
  const size_t iBytes = (iOffset + text.size()) * sizeof(Char);
  pHolder->assign(iBytes / sizeof(typename Holder::value_type) + 1, 0);
  Char* p = reinterpret_cast<Char*>(&(*pHolder)[0]) + iOffset;
  std::copy(text.begin(), text.end(), p);
  return p;
}

// Whether form converts the text alike when it lies in its own output (whole, or as a tail
// from unit iOffset on) and when it is a separate copy.
template <typename Char, typename Out>
bool AliasedLikeCopy(bool (*pForm)(const Char*, unsigned long long, Out*),
                     const std::basic_string<Char>& in, size_t iOffset) {
  Out expected;
  pForm(in.data(), in.size(), &expected);
  Out out;
  const Char* p = PlaceIn(&out, in, iOffset);
  return pForm(p, in.size(), &out) && out == expected;
}

// Every pointer form with aliased arguments; the forms that differ, "ok" if none.
std::string CheckAliasedConversions(const std::string& utf8) {
  const std::string local = Base::UTF8ToLocal(utf8);
  const std::wstring wide = Base::UTF8ToWide(utf8);
  std::string failures;
  for (const size_t iOffset : {size_t{0}, size_t{3}}) {
    const std::pair<const char*, bool> kResults[] = {
        {"UTF8ToLocal", AliasedLikeCopy(&Base::UTF8ToLocal, utf8, iOffset)},
        {"LocalToUTF8", AliasedLikeCopy(&Base::LocalToUTF8, local, iOffset)},
        {"UTF8ToWide", AliasedLikeCopy(&Base::UTF8ToWide, utf8, iOffset)},
        {"LocalToWide", AliasedLikeCopy(&Base::LocalToWide, local, iOffset)},
        {"WideToUTF8", AliasedLikeCopy(&Base::WideToUTF8, wide, iOffset)},
        {"WideToLocal", AliasedLikeCopy(&Base::WideToLocal, wide, iOffset)},
    };
    for (const auto& result : kResults) {
      if (!result.second) failures += std::string(failures.empty() ? "" : " ") + result.first;
    }
  }
  return failures.empty() ? "ok" : failures;
}

// One operation "name:HEX" on local text, as the peer runs it.
std::string RunOperation(const std::string& op) {
  const size_t colon = op.find(':');
  const std::string name = op.substr(0, colon);
  const std::string in = colon == std::string::npos ? "" : Unhex(op.substr(colon + 1));
  namespace su = Base::StringUtil;
  if (name == "charset") return Base::platform::AnsiCharsetName();
#if defined(_WIN32)
  if (name == "acp") return "windows-" + std::to_string(::GetACP());
#endif
  if (name == "l2u") return Hex(Base::LocalToUTF8(in));
  if (name == "u2l") return Hex(Base::UTF8ToLocal(in));
  if (name == "u2l2u") return Hex(Base::LocalToUTF8(Base::UTF8ToLocal(in)));
  if (name == "l2w") return CodePoints(Base::LocalToWide(in));
  if (name == "w2l") return Hex(Base::WideToLocal(Base::UTF8ToWide(in)));
  if (name == "L2U") return Hex(su::Local2UTF8(in));
  if (name == "U2L") return Hex(su::UTF82Local(in));
  if (name == "len") return std::to_string(su::str_len(in, su::STR_TYPE_ANSI));
  if (name == "lower") return Hex(su::LowerCase(in));
  if (name == "alias") return CheckAliasedConversions(in);
  if (name == "alias-long") {
    std::string text;
    while (text.size() < 40000) text += in;
    return CheckAliasedConversions(text);
  }
  return "unknown operation " + name;
}

}  // namespace

// args: result file, then "NAME=VALUE" (empty VALUE: unset) up to "--", then operations.
BASE_TEST_PEER(AnsiProbe) {
  if (args.empty()) return 2;
  size_t i = 1;
  for (; i < args.size() && args[i] != "--"; ++i) {
    const size_t eq = args[i].find('=');
    const std::string name = args[i].substr(0, eq);
    const std::string value = args[i].substr(eq + 1);
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::string out;
  for (++i; i < args.size(); ++i) out += RunOperation(args[i]) + "\n";
  return testsupport::WriteFileText(args[0], out) ? 0 : 3;
}

namespace {

// The ANSI code page the system gives this process: on Windows it is fixed at the process's
// start (Wine takes it from the LC_ALL it starts with; ctest starts the tests that need one so),
// and every peer has the same. 0 elsewhere, where the environment chooses it.
unsigned SystemAnsiCodePage() {
#if defined(_WIN32)
  return ::GetACP();
#else
  return 0;
#endif
}

// True when the environment asks for an ANSI code page other than the one the system gave this
// process (Windows): a test does not run such a case there.
bool NotThisProcesssCodePage(const std::vector<std::string>& env) {
  if (!testsupport::kWindows) return false;
  const std::string override = "BASE_ANSI_CODEPAGE=";
  std::string codePage = "1252";  // a UTF-8 or C locale starts a Windows process in 1252
  for (const std::string& entry : env) {
    if (entry.compare(0, override.size(), override) == 0) codePage = entry.substr(override.size());
  }
  return codePage != std::to_string(SystemAnsiCodePage());
}

// Runs ops in a peer whose locale variables are all unset except those in env. On Windows the
// peer keeps the ANSI code page it starts with, the one of this process.
std::vector<std::string> Probe(const std::vector<std::string>& env,
                               const std::vector<std::string>& ops) {
  testsupport::CTempDir dir;
  const std::string file = dir.File("result.txt");
  std::vector<std::string> args = {file, "LC_ALL=", "LC_CTYPE=", "LANG=", "BASE_ANSI_CODEPAGE="};
  args.insert(args.end(), env.begin(), env.end());
  args.push_back("--");
  args.insert(args.end(), ops.begin(), ops.end());
  testsupport::CChildProcess child;
  if (!testsupport::StartPeer(child, "AnsiProbe", args)) return {"peer did not start"};
  if (!child.Wait(15000)) {
    child.Kill();
    return {"peer timed out"};
  }
  if (child.ExitCode() != 0) return {"peer exit " + std::to_string(child.ExitCode())};
  std::vector<std::string> lines;
  std::istringstream stream(testsupport::ReadFileText(file));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

const char kGbk[] = "windows-936-2000";

}  // namespace

TEST(AnsiCodePageTest, ResolvedFromOverrideThenLocale) {
  struct Case {
    std::vector<std::string> env;
    std::string charset;
  };
  const Case kCases[] = {
      {{}, "UTF-8"},
      {{"LC_ALL=C.UTF-8"}, "UTF-8"},
      {{"LC_ALL=POSIX", "LANG=zh_CN.GBK"}, "UTF-8"},
      {{"LC_ALL=C", "LANG=zh_CN.GBK"}, "UTF-8"},
      {{"LANG=zh_CN.GBK"}, kGbk},
      {{"LC_CTYPE=zh_CN.GBK", "LANG=C.UTF-8"}, kGbk},
      {{"LC_ALL=C.UTF-8", "LC_CTYPE=zh_CN.GBK"}, "UTF-8"},
      {{"LANG=sr_RS.ISO-8859-5@latin"}, "ibm-915_P100-1995"},
      {{"LANG=en_US"}, "UTF-8"},
      {{"LANG=xx_XX.no-such-charset"}, "UTF-8"},
      {{"BASE_ANSI_CODEPAGE=936", "LC_ALL=C.UTF-8"}, kGbk},
      {{"BASE_ANSI_CODEPAGE=GBK", "LC_ALL=C.UTF-8"}, kGbk},
      {{"BASE_ANSI_CODEPAGE=1252", "LANG=zh_CN.GBK"}, "ibm-5348_P100-1997"},
      {{"BASE_ANSI_CODEPAGE=65001", "LANG=zh_CN.GBK"}, "UTF-8"},
      {{"BASE_ANSI_CODEPAGE=0", "LANG=zh_CN.GBK"}, kGbk},
      {{"BASE_ANSI_CODEPAGE=nonsense", "LANG=zh_CN.GBK"}, kGbk},
      {{"BASE_ANSI_CODEPAGE=1200", "LC_ALL=C.UTF-8"}, "UTF-8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.env));
    // On Windows the ANSI set is the code page the system gives the process.
    if (testsupport::kWindows) {
      const std::vector<std::string> lines = Probe(c.env, {"charset", "acp"});
      ASSERT_EQ(2u, lines.size());
      EXPECT_EQ(lines[1], lines[0]);
    } else {
      EXPECT_EQ(std::vector<std::string>{c.charset}, Probe(c.env, {"charset"}));
    }
  }
}

TEST(AnsiCodePageTest, Utf8LocaleKeepsLocalTextAsUtf8) {
  if (testsupport::kWindows) GTEST_SKIP() << "the ANSI code page of Windows is no UTF-8 here";
  const std::vector<std::string> results = Probe(
      {"LC_ALL=C.UTF-8"}, {"l2u:E4B8AD", "u2l:E4B8AD", "l2w:E4B8AD", "w2l:E4B8AD", "u2l:61FF62",
                           "u2l:610062", "U2L:610062", "len:E4B8AD", "len:F09F9880", "L2U:00E4"});
  const std::vector<std::string> expected = {
      "E4B8AD",     "E4B8AD", "4E2D", "E4B8AD",
      "61EFBFBD62",  // still cleaned: the text goes through wide text
      "610062",      // all three bytes
      "61",          // up to the first NUL
      "1",          "2",
      "",  // a text that starts with NUL converts to an empty text
  };
  EXPECT_EQ(expected, results);
}

TEST(AnsiCodePageTest, GbkOverrideConvertsBothWays) {
  if (NotThisProcesssCodePage({"BASE_ANSI_CODEPAGE=936"})) {
    GTEST_SKIP() << "runs in a process started in code page 936";
  }
  // "a中😀\xFF b": the emoji and the invalid byte have no GBK form.
  const std::string mixed = "61E4B8ADF09F9880FF2062";
  const std::vector<std::string> results =
      Probe({"BASE_ANSI_CODEPAGE=936", "LC_ALL=C.UTF-8"},
            {"u2l:E4B8AD", "l2u:D6D0", "l2w:D6D0", "w2l:E4B8AD", "u2l:" + mixed, "u2l2u:" + mixed,
             "w2l:F09F9880", "l2u:61D6", "len:D6D0", "len:E4B8AD", "U2L:E4B8AD0062", "L2U:D6D00041",
             "u2l:E4B8AD0062"});
  // As Windows' converters do: each UTF-16 unit of a character the code page lacks becomes "?"
  // (two for the emoji), and a lead byte at the end is the default character "?".
  const std::vector<std::string> expected = {
      "D6D0",
      "E4B8AD",
      "4E2D",
      "D6D0",
      "61D6D03F3F3F2062",  // unmappable characters become "?"
      "61E4B8AD3F3F3F2062",
      "3F3F",
      "613F",
      "1",
      "2",
      "D6D0",
      "E4B8AD",
      "D6D00062",
  };
  EXPECT_EQ(expected, results);
}

TEST(AnsiCodePageTest, WesternCodePageCountsBytesAsCharacters) {
  if (NotThisProcesssCodePage({"BASE_ANSI_CODEPAGE=1252"})) {
    GTEST_SKIP() << "runs in a process started in code page 1252";
  }
  const std::vector<std::string> results =
      Probe({"BASE_ANSI_CODEPAGE=1252"},
            {"len:E4B8AD", "l2u:C4", "u2l:C384E282AC", "w2l:E4B8AD", "lower:C442"});
  const std::vector<std::string> expected = {
      "3",    "C384", "C480", "3F",
      "C462",  // only "B" changes in the C locale
  };
  EXPECT_EQ(expected, results);
}

TEST(AnsiCodePageTest, TextLyingInTheOutputConvertsAsFromACopy) {
  // "ab中文", then text with an emoji, an invalid byte and a NUL: every code-page path (UTF-8
  // as it stands, UTF-8 cleaned through wide text, double-byte and single-byte code pages)
  // with the text in the output string, short and beyond the converters' chunks.
  const std::string kShort = "6162E4B8ADE69687";
  const std::string kMixed = "61F09F9880FF00E4B8AD62";
  const std::vector<std::string> kEnvironments[] = {
      {"LC_ALL=C.UTF-8"},
      {"BASE_ANSI_CODEPAGE=936"},
      {"BASE_ANSI_CODEPAGE=1252"},
      {"BASE_ANSI_CODEPAGE=932"},
  };
  int iRun = 0;
  for (const std::vector<std::string>& env : kEnvironments) {
    SCOPED_TRACE(env[0]);
    if (NotThisProcesssCodePage(env)) continue;
    ++iRun;
    const std::vector<std::string> results = Probe(
        env,
        {"alias:" + kShort, "alias:" + kMixed, "alias-long:" + kShort, "alias-long:" + kMixed});
    EXPECT_EQ(std::vector<std::string>(4, "ok"), results);
  }
  if (iRun == 0) GTEST_SKIP() << "no case is of the code page this process runs in";
}

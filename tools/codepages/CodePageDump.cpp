// Prints what the system's own conversion functions make of every single byte, every pair of
// bytes starting with a lead byte and every UTF-16 unit of one code page, with flags 0 and no
// default character, as the library calls them (the form: CodePageDumpFormat.h). Run on
// Windows or under Wine: tools/codepages/generate.py makes the POSIX backend's tables from its
// output, and the Windows tests compare those tables with it.
//
// Usage: CodePageDump OUTDIR CODEPAGE...   (writes OUTDIR/cpCODEPAGE.txt for each page)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/codepages/CodePageDumpFormat.h"

namespace {

struct CFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

codepagedump::CResult<std::u16string> Decode(UINT cp, const std::string& bytes) {
  wchar_t out[16];
  const int n = static_cast<int>(bytes.size());
  codepagedump::CResult<std::u16string> result;
  result.iCount = static_cast<size_t>(MultiByteToWideChar(cp, 0, bytes.data(), n, nullptr, 0));
  const int iUnits = MultiByteToWideChar(cp, 0, bytes.data(), n, out, 16);
  for (int i = 0; i < iUnits; ++i) result.text += static_cast<char16_t>(out[i]);
  return result;
}

codepagedump::CResult<std::string> Encode(UINT cp, const std::u16string& units) {
  const std::wstring wide(units.begin(), units.end());
  const int n = static_cast<int>(wide.size());
  char out[16];
  codepagedump::CResult<std::string> result;
  result.iCount =
      static_cast<size_t>(WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr));
  const int iBytes = WideCharToMultiByte(cp, 0, wide.data(), n, out, 16, nullptr, nullptr);
  if (iBytes > 0) result.text.assign(out, static_cast<size_t>(iBytes));
  return result;
}

// Dumps one page into the file; false when the page or the file cannot be used.
bool DumpPage(UINT cp, const std::string& path) {
  CPINFOEXW info{};
  if (!GetCPInfoExW(cp, 0, &info)) {
    std::fprintf(stderr, "code page %u is not available\n", cp);
    return false;
  }
  std::unique_ptr<FILE, CFileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  auto isLead = [cp](unsigned b) { return IsDBCSLeadByteEx(cp, static_cast<BYTE>(b)) != FALSE; };
  const unsigned iDefaultCode = info.DefaultChar[1] != 0
                                    ? info.DefaultChar[0] << 8 | info.DefaultChar[1]
                                    : info.DefaultChar[0];
  // Written at once: the C runtime's buffered output is slow under Wine.
  std::string text;
  codepagedump::Dump(
      codepagedump::Info(iDefaultCode, info.UnicodeDefaultChar, isLead),
      [cp](const std::string& bytes) { return Decode(cp, bytes); },
      [cp](const std::u16string& units) { return Encode(cp, units); }, isLead,
      [&](const std::string& line) { text += line + "\n"; });
  return std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
}

}  // namespace

// One process for all pages: under Wine, starting a process costs more than a page's dump.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: CodePageDump OUTDIR CODEPAGE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string page = argv[i];
    if (!DumpPage(static_cast<UINT>(std::strtoul(page.c_str(), nullptr, 10)),
                  std::string(argv[1]) + "/cp" + page + ".txt")) {
      return 1;
    }
  }
  return 0;
}

// The POSIX backend's code-page tables against the system's own functions: the dump program
// prints what MultiByteToWideChar and WideCharToMultiByte make of every byte, every lead+trail
// pair and every UTF-16 unit of each page, and the tables (compiled into this test from
// platform/posix/) must print the same, line for line, sizing counts included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/LegacyCodePage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/codepages/CodePageDumpFormat.h"

namespace bp = Base::platform;

namespace {

// Runs the dump program once for every page into dir; false when it failed.
bool RunDumps(const testsupport::CTempDir& dir) {
  std::vector<std::string> words = {CODEPAGE_DUMP_PATH, dir.Path()};
  for (unsigned codePage : bp::LegacyCodePages()) words.push_back(std::to_string(codePage));
  testsupport::CChildProcess child;
  if (!child.Start(words)) return false;
  if (!child.Wait(120000)) {
    child.Kill();
    return false;
  }
  return child.ExitCode() == 0;
}

// The dump of the system's functions, one line a string.
std::vector<std::string> SystemDump(unsigned codePage, const testsupport::CTempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream stream(
      testsupport::ReadFileText(dir.File("cp" + std::to_string(codePage) + ".txt")));
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> TableDump(const bp::CLegacyCodePage& table) {
  auto isLead = [&](unsigned b) { return table.IsLeadByte(static_cast<unsigned char>(b)); };
  std::vector<std::string> lines;
  codepagedump::Dump(
      codepagedump::Info(table.DefaultCode(), table.DefaultUnit(), isLead),
      [&](const std::string& bytes) {
        codepagedump::CResult<std::u16string> result;
        result.text.resize(bytes.size());
        result.text.resize(table.ToUtf16(bytes.data(), bytes.size(), &result.text[0]));
        result.iCount = table.Utf16Length(bytes.data(), bytes.size());
        return result;
      },
      [&](const std::u16string& units) {
        codepagedump::CResult<std::string> result;
        result.text.resize(2 * units.size());
        result.text.resize(table.FromUtf16(units.data(), units.size(), &result.text[0]));
        result.iCount = table.BytesLength(units.data(), units.size());
        return result;
      },
      isLead, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

}  // namespace

TEST(CodePageTablesTest, PosixTablesConvertAsTheSystemDoes) {
  testsupport::CTempDir dir;
  ASSERT_TRUE(RunDumps(dir)) << "the dump program failed";
  for (unsigned codePage : bp::LegacyCodePages()) {
    SCOPED_TRACE(codePage);
    const bp::CLegacyCodePage* pTable = bp::FindLegacyCodePage(codePage);
    ASSERT_NE(nullptr, pTable);
    const std::vector<std::string> system = SystemDump(codePage, dir);
    ASSERT_FALSE(system.empty()) << "no dump of the page";
    const std::vector<std::string> ours = TableDump(*pTable);
    size_t iDiffering = 0;
    std::string first;
    for (size_t i = 0; i < std::max(system.size(), ours.size()); ++i) {
      const std::string& a = i < system.size() ? system[i] : std::string();
      const std::string& b = i < ours.size() ? ours[i] : std::string();
      if (a == b) continue;
      if (++iDiffering <= 5) first += "\n  system [" + a + "], tables [" + b + "]";
    }
    EXPECT_EQ(0u, iDiffering) << first;
  }
}

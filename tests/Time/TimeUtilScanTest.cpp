// The ISO readers' own scanner against the C library's sscanf: same count, same fields, on
// hand-picked and on random and mutated texts.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/Time/ScanComparison.h"

namespace {

// The last pattern covers field widths: " 12345 x 6" gives 1 to %1d and 234 to %3d, then the x
// meets a 5 and the count stays 2. In "-12 x 3" the sign alone uses up the width of %1d, so
// nothing is converted.
const char* const kPatterns[] = {
    "%d-%d-%dT%d:%d:%d+%d:%d",
    "%d-%d-%dT%d:%d:%dZ",
    "%d-%d-%dT%d:%d:%d-%d:%d",
    "%d-%d-%dT%d:%d:%d",
    "%d-%d-%dT%d:%d:%d.%d+%d:%d",
    "%d-%d-%dT%d:%d:%d.%dZ",
    "%d-%d-%dT%d:%d:%d.%d-%d:%d",
    "%d-%d-%dT%d:%d:%d.%d",
    "%d-%d-%d %d:%d:%d",
    "%02d:%02d:%02d",
    "%d:%d",
    " %1d%3d x %d",
};

// Returns true when both readers agree; records a failure naming the text otherwise.
bool ExpectSame(const std::string& text, const char* pszPattern) {
  const testsupport::CScanResult ours = testsupport::OurScan(text, pszPattern);
  const testsupport::CScanResult reference = testsupport::ReferenceScan(text, pszPattern);
  EXPECT_TRUE(ours == reference) << "text \"" << text << "\" pattern \"" << pszPattern
                                 << "\": count " << ours.iCount << " vs " << reference.iCount;
  // EXPECT_TRUE does not end the function, so the caller still gets the answer and can count
  // failures.
  return ours == reference;
}

}  // namespace

TEST(TimeUtilScanTest, AgreesWithSscanfOnEdgeCases) {
  // The count matters as much as the fields: sscanf returns EOF for "" but 0 for "x2016", where
  // text is present and does not match. %d is decimal only, so "0x10-1" stops after 0 and "007-08"
  // reads 7 and 8.
  const char* const kTexts[] = {
      "",
      " ",
      "\t\n",
      "-",
      "+",
      "+-1",
      "--1",
      "2016-10-10T01:00:00.000+08:00",
      "2016-10-10T01:00:00.000-05:30",
      "2016-10-10T01:00:00-05:00",
      "2016-10-10T01:00:00Z",
      "2016-10-10T01:00:00.5Z",
      " 2016 - 10-10T 01: 00:00",
      "2016-10-10 \t 01:00:00",
      "2016-10-10T",
      "2016-",
      "2016",
      "x2016",
      "2016-x",
      "0x10-1",
      "007-08",
      "123:456:789",
      "1:2",
      "-1:-2",
      "+5:+6",
      "2147483647-2147483648",
      "-2147483648--2147483649",
      "9223372036854775807-9223372036854775808",
      "-9223372036854775808--9223372036854775809",
      "99999999999999999999999999-1",
      "-99999999999999999999999999-1",
      "4294967296-4294967295",
      " 12345 x 6",
      "1 23 x 4",
      "-12 x 3",
      "2016-10-10T01:00:00.000+08:00\n",
  };
  for (const char* pszPattern : kPatterns) {
    for (const char* pszText : kTexts) ExpectSame(pszText, pszPattern);
  }
}

TEST(TimeUtilScanTest, AgreesWithSscanfOnRandomAndMutatedTexts) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 random(20241010);
  const std::string kAlphabet = "0123456789-+:.TZ x\t";
  const std::string kSeeds[] = {"2016-10-10T01:00:00.000+08:00", "2016-10-10T01:00:00-05:00",
                                "2016-10-10 01:00:00", "08:30:00", "1970-01-01T00:00:00.250Z"};
  // n must be at least 1, since n - 1 would wrap around for 0.
  const auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  int iFailures = 0;
  // The limit is checked once a round, and a round can add one failure for each of the 12
  // patterns, so at most 21 are reported.
  for (int iRound = 0; iRound < 20000 && iFailures < 10; ++iRound) {
    std::string text;
    if (iRound % 2 == 0) {
      const size_t n = pick(33);
      for (size_t i = 0; i < n; ++i) text += kAlphabet[pick(kAlphabet.size())];
    } else {
      text = kSeeds[pick(std::size(kSeeds))];
      for (size_t m = pick(4) + 1; m > 0; --m) {
        // at may equal the size: an insertion then appends, while erasing and overwriting leave
        // the text as it is.
        const size_t at = pick(text.size() + 1);
        const char c = kAlphabet[pick(kAlphabet.size())];
        switch (pick(3)) {
          case 0:
            text.insert(at, 1, c);
            break;
          case 1:
            if (at < text.size()) text.erase(at, 1);
            break;
          default:
            if (at < text.size()) text[at] = c;
            break;
        }
      }
    }
    for (const char* pszPattern : kPatterns) {
      if (!ExpectSame(text, pszPattern)) ++iFailures;
    }
  }
}

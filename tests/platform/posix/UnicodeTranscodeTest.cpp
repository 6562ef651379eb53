#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/posix/UnicodeTranscode.h"
#include "platform/posix/UnicodeTranscodeAvx2.h"

namespace bp = Base::platform;

namespace {

// Text that mixes ASCII runs of every length with 2-, 3- and 4-byte characters, invalid bytes
// and truncated sequences, so block boundaries of the fast path fall everywhere. The first four
// pieces are well-formed; bValid keeps to them.
std::string RandomUtf8(std::mt19937& rng, size_t iPieces, bool bValid = false) {
  static const char* const kPieces[] = {
      "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xFF",
      "\x80",     "\xE4\xB8",     "\xF0\x9F",         "\xED\xA0\x80",     "\xC0\xAF"};
  const size_t iChoices = bValid ? 4 : sizeof(kPieces) / sizeof(kPieces[0]);
  std::string text;
  for (size_t i = 0; i < iPieces; ++i) {
    if (rng() % 4 < 2) {
      text.append(rng() % 40, static_cast<char>('a' + rng() % 26));
    } else {
      text += kPieces[rng() % iChoices];
    }
  }
  return text;
}

// The first six units are well-formed; bValid keeps to them.
std::wstring RandomWide(std::mt19937& rng, size_t iPieces, bool bValid = false) {
  static const unsigned kUnits[] = {0xE9,   0x4E2D, 0x1F600, 0x7FF,    0x800,
                                    0xFFFF, 0xD83D, 0xDE00,  0x110000, 0xFFFFFFFFu};
  const size_t iChoices = bValid ? 6 : sizeof(kUnits) / sizeof(kUnits[0]);
  std::wstring text;
  for (size_t i = 0; i < iPieces; ++i) {
    if (rng() % 2 == 0) {
      text.append(rng() % 40, static_cast<wchar_t>('A' + rng() % 26));
    } else {
      text += static_cast<wchar_t>(kUnits[rng() % iChoices]);
    }
  }
  return text;
}

std::wstring ScalarWide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(bp::Utf8ToUtf32Scalar(utf8.data(), utf8.size(), &wide[0]));
  return wide;
}

std::string ScalarUtf8(const std::wstring& wide) {
  std::string utf8(wide.size() * 4, '\0');
  utf8.resize(bp::Utf32ToUtf8Scalar(wide.data(), wide.size(), &utf8[0]));
  return utf8;
}

// Runs check with the AVX2 blocks on (where the CPU has them) and off, then leaves them on.
template <typename Check>
void OnEachSimdPath(Check check) {
  for (bool bAvx2 : {true, false}) {
    SCOPED_TRACE(bAvx2 ? "AVX2 blocks" : "SSE2 only");
    bp::EnableAvx2TranscodeForTest(bAvx2);
    check();
  }
  bp::EnableAvx2TranscodeForTest(true);
}

}  // namespace

TEST(UnicodeTranscodeTest, FastPathMatchesScalarPathFromUtf8) {
  std::mt19937 rng(1234);
  for (int iRound = 0; iRound < 300; ++iRound) {
    const std::string text = RandomUtf8(rng, 1 + rng() % 60);
    const size_t iOffset = rng() % 8;  // vary the alignment of the input
    const std::string shifted = std::string(iOffset, 'x') + text;
    const char* p = shifted.data() + iOffset;
    SCOPED_TRACE(testing::PrintToString(text));
    std::wstring fast(text.size(), L'\0');
    std::wstring scalar(text.size(), L'\0');
    const size_t nFast = bp::Utf8ToUtf32(p, text.size(), &fast[0]);
    const size_t nScalar = bp::Utf8ToUtf32Scalar(p, text.size(), &scalar[0]);
    ASSERT_EQ(nScalar, nFast);
    ASSERT_EQ(scalar, fast);
    EXPECT_EQ(nFast, bp::Utf8ToUtf32Length(p, text.size()));
    fast.resize(nFast);
    std::u16string utf16(bp::Utf8ToUtf16Length(p, text.size()), u'\0');
    EXPECT_EQ(utf16.size(), bp::Utf8ToUtf16(p, text.size(), &utf16[0]));
    EXPECT_EQ(bp::Utf32ToUtf16Length(fast.data(), fast.size()), utf16.size());
    std::wstring back(bp::Utf16ToUtf32Length(utf16.data(), utf16.size()), L'\0');
    bp::Utf16ToUtf32(utf16.data(), utf16.size(), &back[0]);
    EXPECT_EQ(fast, back);
  }
}

TEST(UnicodeTranscodeTest, FastPathMatchesScalarPathFromWide) {
  std::mt19937 rng(99);
  for (int iRound = 0; iRound < 300; ++iRound) {
    const std::wstring text = RandomWide(rng, 1 + rng() % 60);
    SCOPED_TRACE(iRound);
    std::string fast(text.size() * 4, '\0');
    std::string scalar(text.size() * 4, '\0');
    const size_t nFast = bp::Utf32ToUtf8(text.data(), text.size(), &fast[0]);
    const size_t nScalar = bp::Utf32ToUtf8Scalar(text.data(), text.size(), &scalar[0]);
    ASSERT_EQ(nScalar, nFast);
    ASSERT_EQ(scalar, fast);
    EXPECT_EQ(nFast, bp::Utf32ToUtf8Length(text.data(), text.size()));
    // What comes out is valid UTF-8 whatever went in.
    EXPECT_EQ(nFast, bp::Utf8ValidPrefix(fast.data(), nFast));
  }
}

TEST(UnicodeTranscodeTest, OnePassStringConversionsMatchScalarPath) {
  OnEachSimdPath([&] {
    std::mt19937 rng(4321);
    for (int iRound = 0; iRound < 400; ++iRound) {
      const bool bValid = iRound % 2 == 0;
      const size_t iPieces = iRound % 50 == 0 ? 3000 : 1 + rng() % 60;
      SCOPED_TRACE(iRound);
      const std::string utf8 = RandomUtf8(rng, iPieces, bValid);
      std::wstring wide = L"previous content";
      bp::Utf8ToWideString(utf8.data(), utf8.size(), &wide);
      ASSERT_EQ(ScalarWide(utf8), wide);

      const std::wstring source = RandomWide(rng, iPieces, bValid);
      std::string narrow = "previous content";
      bp::Utf32ToUtf8String(source.data(), source.size(), &narrow);
      ASSERT_EQ(ScalarUtf8(source), narrow);

      std::u16string utf16(bp::Utf32ToUtf16Length(source.data(), source.size()), u'\0');
      bp::Utf32ToUtf16(source.data(), source.size(), &utf16[0]);
      std::string appended = "x";
      bp::AppendUtf16AsUtf8(utf16.data(), utf16.size(), &appended);
      ASSERT_EQ("x" + ScalarUtf8(source), appended);
    }
  });
}

// Each odd piece is put at every offset of a long run of ASCII or of CJK text, so it lands on
// every position of the wide blocks (and their seams) that the fast paths take at once; what is
// in *pOut before must not leak into the result, longer or shorter than it.
TEST(UnicodeTranscodeTest, OddPiecesAtEveryBlockOffsetDecodeAsScalarPath) {
  OnEachSimdPath([&] {
    const std::string kOdd[] = {
        std::string("\0", 1), "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
        "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
        // Ill-formed: overlong forms, surrogates, beyond U+10FFFF, truncated, stray bytes.
        "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80", "\xFF", "\x80",
        "\xBF\xBF", "\xE4\xB8", "\xE4", "\xF0\x9F\x98", "\xC3", "\xE4\xB8\xE4\xB8\xAD",
        "\xC3\xE4\xB8\xAD"};
    const std::string kBackgrounds[] = {std::string(80, 'a'), "\xE4\xB8\xAD"};
    for (const std::string& odd : kOdd) {
      for (const std::string& unit : kBackgrounds) {
        std::string background;
        while (background.size() < 90) background += unit;
        for (size_t iAt = 0; iAt <= 72; ++iAt) {
          // Whole characters of the background before the piece.
          const size_t iCut = iAt - iAt % unit.size();
          const std::string text = background.substr(0, iCut) + odd + background + odd;
          SCOPED_TRACE(testing::PrintToString(text.substr(0, iCut + odd.size())));
          for (size_t iPrevious : {size_t{0}, size_t{7}, text.size() * 2}) {
            std::wstring wide(iPrevious, L'#');
            bp::Utf8ToWideString(text.data(), text.size(), &wide);
            ASSERT_EQ(ScalarWide(text), wide);
          }
        }
      }
    }
  });
}

TEST(UnicodeTranscodeTest, MutatedTextDecodesAndEncodesAsScalarPath) {
  OnEachSimdPath([&] {
    std::mt19937 rng(2024);
    // Words of ASCII and CJK with now and then a two- or four-byte character.
    std::string clean;
    while (clean.size() < 3000) {
      clean.append(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
      for (unsigned i = rng() % 5; i > 0; --i) clean += "\xE4\xB8\xAD\xE6\x96\x87";
      if (rng() % 8 == 0) clean += rng() % 2 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
    }
    for (int iRound = 0; iRound < 200; ++iRound) {
      SCOPED_TRACE(iRound);
      std::string text = clean.substr(rng() % 64);
      for (unsigned i = rng() % 6; i > 0; --i) {
        const size_t iAt = rng() % text.size();
        switch (rng() % 3) {
          case 0:
            text[iAt] = static_cast<char>(rng());
            break;
          case 1:
            text.erase(iAt, 1);
            break;
          default:
            text.insert(iAt, 1, static_cast<char>(0x80 + rng() % 0x80));
            break;
        }
      }
      std::wstring wide = L"previous content";
      bp::Utf8ToWideString(text.data(), text.size(), &wide);
      ASSERT_EQ(ScalarWide(text), wide);
      // Back again, with odd units dropped in: surrogates alone or paired, beyond U+10FFFF.
      static const unsigned kOddUnits[] = {0xD800, 0xDBFF,  0xDC00, 0xDFFF,      0x110000,
                                           0xFFFF, 0x10000, 0,      0x80000000u, 0xFFFFFFFFu};
      for (unsigned i = rng() % 6; i > 0; --i) {
        wide.insert(rng() % (wide.size() + 1), 1, static_cast<wchar_t>(kOddUnits[rng() % 10]));
      }
      std::string narrow(rng() % 2 ? wide.size() * 5 : 3, '#');
      bp::Utf32ToUtf8String(wide.data(), wide.size(), &narrow);
      ASSERT_EQ(ScalarUtf8(wide), narrow);
    }
  });
}

TEST(UnicodeTranscodeTest, OddUnitsAtEveryBlockOffsetEncodeAsScalarPath) {
  OnEachSimdPath([&] {
    const std::wstring kOdd[] = {
        {0},       {0x7F},     {0x80},           {0x7FF},
        {0x800},   {0xD7FF},   {0xE000},         {0xFFFF},
        {0x10000}, {0x10FFFF}, {0x110000},       {static_cast<wchar_t>(0xFFFFFFFFu)},
        {0xD800},  {0xDFFF},   {0xD83D, 0xDE00}, {0xDE00, 0xD83D}};
    const std::wstring kBackgrounds[] = {std::wstring(80, L'a'), std::wstring(80, 0x4E2D),
                                         std::wstring(80, 0xE9)};
    for (const std::wstring& odd : kOdd) {
      for (const std::wstring& background : kBackgrounds) {
        for (size_t iAt = 0; iAt <= 40; ++iAt) {
          SCOPED_TRACE(iAt);
          const std::wstring text = background.substr(0, iAt) + odd + background + odd;
          std::string narrow = "previous content";
          bp::Utf32ToUtf8String(text.data(), text.size(), &narrow);
          ASSERT_EQ(ScalarUtf8(text), narrow);
        }
      }
    }
  });
}

// Words of ASCII and CJK as in mixed text: all-ASCII groups of eight units come and go, one at
// a time or several in a row, at every offset from the start.
TEST(UnicodeTranscodeTest, AsciiRunsOfEveryLengthBetweenCjkEncodeAsScalarPath) {
  OnEachSimdPath([&] {
    for (size_t iRun = 0; iRun <= 40; ++iRun) {
      for (size_t iCjk = 1; iCjk <= 3; ++iCjk) {
        std::wstring word = std::wstring(iRun, L'w') + std::wstring(iCjk, 0x4E2D);
        word.back() = 0xE9;
        std::wstring text;
        for (int i = 0; i < 12; ++i) text += (i % 2 == 0 ? word : word.substr(0, iRun + 1));
        for (size_t iFrom = 0; iFrom < 9; ++iFrom) {
          SCOPED_TRACE(testing::Message() << iRun << " ASCII, " << iCjk << " CJK, from " << iFrom);
          const std::wstring part = text.substr(iFrom);
          std::string narrow = "previous content";
          bp::Utf32ToUtf8String(part.data(), part.size(), &narrow);
          ASSERT_EQ(ScalarUtf8(part), narrow);
        }
      }
    }
  });
}

TEST(UnicodeTranscodeTest, SurrogatePairOnBlockSeamIsJoined) {
  for (size_t iLead : {16382u, 16383u, 16384u}) {
    SCOPED_TRACE(iLead);
    std::wstring wide(iLead, L'a');
    wide += static_cast<wchar_t>(0xD83D);
    wide += static_cast<wchar_t>(0xDE00);
    wide += L"bc";
    std::string utf8;
    bp::Utf32ToUtf8String(wide.data(), wide.size(), &utf8);
    EXPECT_EQ(std::string(iLead, 'a') +
                  "\xF0\x9F\x98\x80"
                  "bc",
              utf8);
  }
}

TEST(UnicodeTranscodeTest, Utf16PairsJoinAndLoneSurrogatesAreReplaced) {
  const char16_t kUtf16[] = {u'a', 0xD83D, 0xDE00, 0xD83D, u'b', 0xDE00};
  std::wstring wide(6, L'\0');
  wide.resize(bp::Utf16ToUtf32(kUtf16, 6, &wide[0]));
  EXPECT_EQ((std::wstring{L'a', static_cast<wchar_t>(0x1F600), 0xFFFD, L'b', 0xFFFD}), wide);
  char utf8[32];
  const size_t n = bp::Utf16ToUtf8(kUtf16, 6, utf8);
  EXPECT_EQ(
      "a\xF0\x9F\x98\x80\xEF\xBF\xBD"
      "b\xEF\xBF\xBD",
      std::string(utf8, n));
  EXPECT_EQ(n, bp::Utf16ToUtf8Length(kUtf16, 6));
}

TEST(UnicodeTranscodeTest, ValidPrefixStopsAtFirstBrokenSequence) {
  EXPECT_EQ(0u, bp::Utf8ValidPrefix("", 0));
  EXPECT_EQ(5u, bp::Utf8ValidPrefix("ab\xE4\xB8\xAD", 5));
  EXPECT_EQ(2u, bp::Utf8ValidPrefix("ab\xE4\xB8", 4));
  EXPECT_EQ(20u, bp::Utf8ValidPrefix("aaaaaaaaaaaaaaaaaaaa\xFF", 21));
}

TEST(CodePageTableTest, WindowsNumbersNameTheirCharsets) {
  struct Case {
    unsigned codePage;
    const char* pszCharset;
  };
  const Case kCases[] = {
      {65001, "UTF-8"},
      {936, "windows-936-2000"},
      {950, "windows-950-2000"},
      {932, "ibm-943_P15A-2003"},
      {949, "windows-949-2000"},
      {1252, "ibm-5348_P100-1997"},
      {20127, "US-ASCII"},
      {28591, "ISO-8859-1"},
      {54936, "gb18030"},
      {437, "ibm-437_P100-1995"},
      {874, "windows-874-2000"},
      {12345, ""},
      {1200, ""},
      {1201, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(c.pszCharset, bp::CodePageCharsetName(c.codePage));
  }
  for (unsigned codePage = 1250; codePage <= 1258; ++codePage) {
    SCOPED_TRACE(codePage);
    EXPECT_NE("", bp::CodePageCharsetName(codePage));
  }
}

TEST(CodePageSeamTest, UnusableCodePageFailsAndLeavesOutputUntouched) {
  std::wstring wide = L"keep";
  std::string narrow = "keep";
  EXPECT_FALSE(bp::MultiByteToWide(12345, "abc", 3, &wide));
  EXPECT_FALSE(bp::WideToMultiByte(1200, L"abc", 3, &narrow));
  EXPECT_FALSE(bp::MultiByteToMultiByte(65001, 12345, "abc", 3, &narrow));
  EXPECT_EQ(-1, bp::MultiByteUtf16Length(12345, "abc", 3));
  EXPECT_EQ(L"keep", wide);
  EXPECT_EQ("keep", narrow);
}

TEST(CodePageSeamTest, UnmappableBecomesQuestionMarkAndInvalidBecomesReplacement) {
  std::string gbk;
  ASSERT_TRUE(bp::MultiByteToMultiByte(65001, 936,
                                       "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF"
                                       "b",
                                       10, &gbk));
  // As on Windows: each UTF-16 unit of the emoji becomes "?", the invalid byte's U+FFFD too.
  EXPECT_EQ("a\xD6\xD0???b", gbk);
  std::wstring wide;
  // A lead byte at the end is the code page's default character, "?" in 936.
  ASSERT_TRUE(bp::MultiByteToWide(936, "a\xD6\xD0\x81", 4, &wide));
  EXPECT_EQ((std::wstring{L'a', 0x4E2D, L'?'}), wide);
  ASSERT_TRUE(bp::WideToMultiByte(936, L"\u4e2d\xD800z", 3, &gbk));
  EXPECT_EQ("\xD6\xD0?z", gbk);
}

TEST(CodePageSeamTest, SurrogatePairsSurviveIcuChunkSeams) {
  // GB18030 holds every character; its four-byte forms become UTF-16 pairs inside the
  // converter, so a long run of them crosses the chunk seams at both parities.
  for (const char* pszLead : {"", "a"}) {
    SCOPED_TRACE(pszLead);
    std::string utf8 = pszLead;
    for (int i = 0; i < 12000; ++i) utf8 += "\xF0\x9F\x98\x80";
    std::string gb18030;
    ASSERT_TRUE(bp::MultiByteToMultiByte(65001, 54936, utf8.data(), utf8.size(), &gb18030));
    std::string back;
    ASSERT_TRUE(bp::MultiByteToMultiByte(54936, 65001, gb18030.data(), gb18030.size(), &back));
    EXPECT_TRUE(back == utf8);
    std::wstring wide;
    ASSERT_TRUE(bp::MultiByteToWide(54936, gb18030.data(), gb18030.size(), &wide));
    EXPECT_EQ(12000u + std::string(pszLead).size(), wide.size());
    EXPECT_EQ(static_cast<int64_t>(24000 + std::string(pszLead).size()),
              bp::MultiByteUtf16Length(54936, gb18030.data(), gb18030.size()));
  }
}

TEST(CodePageSeamTest, ConcurrentConversionsGiveTheSameResults) {
  const std::string utf8 = "a\xE4\xB8\xAD\xE6\x96\x87 b \xF0\x9F\x98\x80 c";
  std::string gbk;
  ASSERT_TRUE(bp::MultiByteToMultiByte(65001, 936, utf8.data(), utf8.size(), &gbk));
  std::vector<std::thread> threads;
  std::vector<int> failures(6, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread uses its own converters: the code pages are shared, the state is not.
      const unsigned codePage = t % 2 == 0 ? 936 : 950;
      for (int i = 0; i < 300; ++i) {
        std::string back;
        std::string narrow;
        std::wstring wide;
        if (!bp::MultiByteToMultiByte(936, 65001, gbk.data(), gbk.size(), &back) ||
            back != "a\xE4\xB8\xAD\xE6\x96\x87 b ?? c")
          ++failures[t];
        if (!bp::MultiByteToWide(65001, utf8.data(), utf8.size(), &wide) || wide.size() != 9)
          ++failures[t];
        if (!bp::WideToMultiByte(codePage, wide.data(), wide.size(), &narrow) || narrow.empty())
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(failures.size(), 0), failures);
}

TEST(CodePageTableTest, OemAndThreadCodePagesAreTheAnsiSet) {
  EXPECT_EQ(bp::AnsiCharsetName(), bp::CodePageCharsetName(1));
  EXPECT_EQ(bp::AnsiCharsetName(), bp::CodePageCharsetName(3));
}

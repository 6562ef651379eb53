// The runtime's bounded formatting, parsing and memory functions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "platform/tilo.h"

TEST(TiloSprintfTest, TruncatesAndAlwaysTerminates) {
  char szBuf[6];
  // The fill leaves no zero byte in the buffer, so the terminator that EXPECT_STREQ stops at must
  // come from the call. Six bytes hold five characters of "abcdefgh" and the NUL.
  std::memset(szBuf, 'x', sizeof(szBuf));
  TILO_Sprintf_s(szBuf, sizeof(szBuf), "%s", "abcdefgh");
  EXPECT_STREQ("abcde", szBuf);
  TILO_Sprintf_s(szBuf, sizeof(szBuf), "%d", 42);
  EXPECT_STREQ("42", szBuf);
}

namespace {

// Turns a variadic call into the va_list that TILO_Vsnprintf_s takes; va_end has to run before the
// return, hence the local for the result.
int CallVsnprintf(char* p, size_t size, size_t count, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = TILO_Vsnprintf_s(p, size, count, fmt, args);
  va_end(args);
  return n;
}

}  // namespace

TEST(TiloVsnprintfTest, CountBoundsTheText) {
  char szBuf[16];
  EXPECT_EQ(3, CallVsnprintf(szBuf, sizeof(szBuf), 3, "%s", "abcdef"));
  EXPECT_STREQ("abc", szBuf);
}

// The smaller of the count and the room left by the terminator bounds the text; SIZE_MAX is the
// "as many as fit" count and must not wrap into "nothing".
TEST(TiloVsnprintfTest, BufferBoundsEveryCountUpToSizeMax) {
  struct Case {
    size_t iCount;
    int iStored;
    const char* pszText;
  };
  const Case kCases[] = {
      {0, 0, ""},
      {3, 3, "abc"},
      {7, 7, "abcdefg"},
      {8, 7, "abcdefg"},
      {100, 7, "abcdefg"},
      {SIZE_MAX, 7, "abcdefg"},
      {SIZE_MAX - 1, 7, "abcdefg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iCount);
    char szBuf[8];
    std::memset(szBuf, 'x', sizeof(szBuf));
    EXPECT_EQ(c.iStored, CallVsnprintf(szBuf, sizeof(szBuf), c.iCount, "%s", "abcdefghij"));
    // ASSERT ends the test here if no terminator was stored, because EXPECT_STREQ would then read
    // past the eight bytes.
    ASSERT_NE(nullptr, std::memchr(szBuf, '\0', sizeof(szBuf)));
    EXPECT_STREQ(c.pszText, szBuf);
  }
}

TEST(TiloSscanfTest, BehavesAsSscanf) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(3, TILO_Sscanf_s("2024-10-10", "%d-%d-%d", &a, &b, &c));
  EXPECT_EQ(2024, a);
  // The input ends after the first number, so one conversion is counted and b and c are not
  // assigned.
  EXPECT_EQ(1, TILO_Sscanf_s("2024", "%d-%d-%d", &a, &b, &c));
  EXPECT_EQ(0, TILO_Sscanf_s("x", "%d", &a));
  // Input that ends before the first conversion gives -1, unlike the mismatch above, which gives
  // 0.
  EXPECT_EQ(-1, TILO_Sscanf_s("", "%d", &a));
}

TEST(TiloMemsetTest, RefusesOversizedCount) {
  char szBuf[4] = {1, 2, 3, 4};
  // Five bytes do not fit in four: the call must report an error and write nothing, not fill what
  // fits.
  EXPECT_NE(0, TILO_Memset_s(szBuf, sizeof(szBuf), 0, 5));
  EXPECT_EQ(1, szBuf[0]);
  EXPECT_EQ(0, TILO_Memset_s(szBuf, sizeof(szBuf), 0, 4));
  EXPECT_EQ(0, szBuf[3]);
}

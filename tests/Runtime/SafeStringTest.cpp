// The runtime's bounded formatting, parsing and memory functions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

#include "platform/tilo.h"

TEST(TiloSprintfTest, TruncatesAndAlwaysTerminates) {
  char szBuf[6];
  std::memset(szBuf, 'x', sizeof(szBuf));
  TILO_Sprintf_s(szBuf, sizeof(szBuf), "%s", "abcdefgh");
  EXPECT_STREQ("abcde", szBuf);
  TILO_Sprintf_s(szBuf, sizeof(szBuf), "%d", 42);
  EXPECT_STREQ("42", szBuf);
}

TEST(TiloVsnprintfTest, CountBoundsTheText) {
  auto call = [](char* p, size_t size, size_t count, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = TILO_Vsnprintf_s(p, size, count, fmt, args);
    va_end(args);
    return n;
  };
  char szBuf[16];
  EXPECT_EQ(3, call(szBuf, sizeof(szBuf), 3, "%s", "abcdef"));
  EXPECT_STREQ("abc", szBuf);
}

TEST(TiloSscanfTest, BehavesAsSscanf) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(3, TILO_Sscanf_s("2024-10-10", "%d-%d-%d", &a, &b, &c));
  EXPECT_EQ(2024, a);
  EXPECT_EQ(1, TILO_Sscanf_s("2024", "%d-%d-%d", &a, &b, &c));
  EXPECT_EQ(0, TILO_Sscanf_s("x", "%d", &a));
  EXPECT_EQ(-1, TILO_Sscanf_s("", "%d", &a));
}

TEST(TiloMemsetTest, RefusesOversizedCount) {
  char szBuf[4] = {1, 2, 3, 4};
  EXPECT_NE(0, TILO_Memset_s(szBuf, sizeof(szBuf), 0, 5));
  EXPECT_EQ(1, szBuf[0]);
  EXPECT_EQ(0, TILO_Memset_s(szBuf, sizeof(szBuf), 0, 4));
  EXPECT_EQ(0, szBuf[3]);
}

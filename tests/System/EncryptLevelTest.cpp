#include <gtest/gtest.h>

#include <string>

#include "Base/EncryptLevel.h"

TEST(GetEnCryptLevelTest, LevelFollowsLengthUserAndCharacterClasses) {
  struct SCase {
    const char* pszUser;
    std::string strPassword;
    unsigned long long iLevel;
  };
  const SCase kCases[] = {
      {"admin", "abcdefgh", 0},     // one class
      {"admin", "12345678", 0},     // one class
      {"admin", "!@#$%^&*", 0},     // one class
      {"admin", "abcd1234", 1},     // lower + digit
      {"admin", "ABCD1234", 1},     // upper + digit
      {"admin", "abcdABCD", 2},     // lower + upper
      {"admin", "abcd!@#$", 2},     // lower + other
      {"admin", "ABCD!@#$", 2},     // upper + other
      {"admin", "1234!@#$", 2},     // digit + other
      {"admin", "abAB12!@", 3},     // all four
      {"admin", "abcdAB12", 3},     // three
      {"admin", "ab12!@#$", 3},     // three
      {"admin", "aB1!xY2", 0},      // seven characters, whatever the classes
      {"", "", 0},                  // empty
      {"aB1!xY2#", "aB1!xY2#", 0},  // the user name itself
      {"aB1!xY2#", "#2Yx!1Ba", 0},  // the user name reversed
      {"aB1!xY2#", "#2YX!1BA", 3},  // reversal compares with case
      {"AB1!XY2#", "ab1!xy2#", 3},  // equality compares with case
      {"admin", "abcd 123", 3},     // a space is "other"
      {"admin",
       std::string("abcd\xE9"
                   "123"),
       3},  // bytes above 0x7F are "other"
      {"admin",
       std::string("abcd\0"
                   "123",
                   8),
       3},  // so is an embedded NUL
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.strPassword);
    EXPECT_EQ(c.iLevel, Base::EncryptLevel::GetEnCryptLevel(c.pszUser, c.strPassword));
  }
}

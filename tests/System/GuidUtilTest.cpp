#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Base/GuidUtil.h"

TEST(CreateGuidTest, GivesThirtyTwoUpperHexDigitsOfVersionFour) {
  const std::string guid = Base::GuidUtil::CreateGuid();
  ASSERT_EQ(32u, guid.size());
  EXPECT_EQ(std::string::npos, guid.find_first_not_of("0123456789ABCDEF")) << guid;
  // Registry form {XXXXXXXX-XXXX-VXXX-NXXX-...}: the version digit is the 13th, the variant
  // digit (8, 9, A or B) the 17th.
  EXPECT_EQ('4', guid[12]) << guid;
  EXPECT_NE(std::string::npos, std::string("89AB").find(guid[16])) << guid;
}

TEST(CreateGuidTest, CallsGiveDifferentGuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(Base::GuidUtil::CreateGuid());
  EXPECT_EQ(1000u, seen.size());
}

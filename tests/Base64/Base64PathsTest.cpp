#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Base64/Base64Internal.h"

namespace {

using Base::details::Base64DecodeOn;
using Base::details::Base64EncodeOn;
using Base::details::Base64PathSupported;
using Base::details::EBase64Path;

const EBase64Path kFastPaths[] = {EBase64Path::kAvx2};

struct CDecoded {
  int iResult;
  std::string bytes;  // the decoded bytes and everything after them in dest
};

CDecoded Decode(EBase64Path path, const std::string& text) {
  std::string dest(text.size() / 4 * 3 + 8, '\x5a');
  const int iResult = Base64DecodeOn(path, text.data(), static_cast<int>(text.size()), &dest[0]);
  if (iResult < 0) return {iResult, std::string()};
  return {iResult, dest};
}

std::string Encode(EBase64Path path, const std::string& bytes) {
  std::string dest((bytes.size() + 2) / 3 * 4 + 1, '\x5a');
  const long long length = Base64EncodeOn(
      path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &dest[0]);
  EXPECT_EQ(dest.size() - 1, static_cast<size_t>(length));
  return dest;
}

TEST(Base64PathsTest, FastPathsEncodeAsTheTables) {
  std::mt19937 rng(7);
  for (EBase64Path path : kFastPaths) {
    if (!Base64PathSupported(path)) GTEST_SKIP() << "CPU lacks the path";
    for (size_t size = 0; size < 300; ++size) {
      SCOPED_TRACE(size);
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      ASSERT_EQ(Encode(EBase64Path::kScalar, bytes), Encode(path, bytes));
    }
  }
}

TEST(Base64PathsTest, FastPathsDecodeRandomAndMutatedTextAsTheTables) {
  std::mt19937 rng(11);
  // Bytes a mutation may put in: letters of every class, pad, blanks, NUL, the range edges
  // around each class and bytes with the top bit set.
  const std::string kMutations =
      std::string("Aa0+/=Zz9 \n\r\t-_.@[`{:,*") + '\0' + "\x80\xC3\xFF\x7F";
  for (EBase64Path path : kFastPaths) {
    if (!Base64PathSupported(path)) GTEST_SKIP() << "CPU lacks the path";
    for (int round = 0; round < 3000; ++round) {
      std::string bytes(rng() % 200, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      std::string text = Encode(EBase64Path::kScalar, bytes);
      text.pop_back();  // the NUL
      const int mutations = static_cast<int>(rng() % 3);
      for (int m = 0; m < mutations && !text.empty(); ++m) {
        text[rng() % text.size()] = kMutations[rng() % kMutations.size()];
      }
      if (rng() % 8 == 0) text.resize(rng() % (text.size() + 1));
      SCOPED_TRACE(text);
      const CDecoded expected = Decode(EBase64Path::kScalar, text);
      const CDecoded actual = Decode(path, text);
      ASSERT_EQ(expected.iResult, actual.iResult);
      ASSERT_EQ(expected.bytes, actual.bytes);
    }
  }
}

}  // namespace

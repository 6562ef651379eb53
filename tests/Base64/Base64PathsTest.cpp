// Each vector path of the table-driven codec against the tables alone: the same results, the
// same bytes and nothing written elsewhere, on random, mutated and every-byte-everywhere input.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "Base64/Base64Internal.h"

namespace Base::details {

// Names the path in the test's parameter and in its failure messages.
void PrintTo(EBase64Path path, std::ostream* os) {
  *os << (path == EBase64Path::kScalar ? "Scalar" : path == EBase64Path::kAvx2 ? "Avx2" : "Avx512");
}

}  // namespace Base::details

namespace {

using Base::details::Base64DecodeOn;
using Base::details::Base64DecodeTextOn;
using Base::details::Base64EncodeOn;
using Base::details::Base64PathSupported;
using Base::details::EBase64Path;

// Room past the documented size, filled before each call: a path that writes there differs
// from the tables in the compared bytes.
constexpr size_t kSlack = 80;
constexpr char kFill = '\x5a';

struct CDecoded {
  int iResult;
  std::string bytes;  // the whole destination, slack included, when decoding succeeded
  bool operator==(const CDecoded& other) const {
    return iResult == other.iResult && bytes == other.bytes;
  }
};

CDecoded Decode(EBase64Path path, const std::string& text) {
  std::string dest(text.size() / 4 * 3 + kSlack, kFill);
  const int iResult = Base64DecodeOn(path, text.data(), static_cast<int>(text.size()), &dest[0]);
  return {iResult, iResult < 0 ? std::string() : dest};
}

// The simple decoder reads text up to its first NUL.
CDecoded DecodeText(EBase64Path path, const std::string& text) {
  std::string dest(text.size() / 4 * 3 + kSlack, kFill);
  const int iResult = Base64DecodeTextOn(path, text.c_str(), &dest[0]);
  return {iResult, iResult < 0 ? std::string() : dest};
}

std::string Encode(EBase64Path path, const std::string& bytes) {
  std::string dest((bytes.size() + 2) / 3 * 4 + 1 + kSlack, kFill);
  const long long length = Base64EncodeOn(
      path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &dest[0]);
  return std::to_string(length) + ":" + dest;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

::testing::AssertionResult DecodesAsTheTables(EBase64Path path, const std::string& text) {
  if (!(Decode(path, text) == Decode(EBase64Path::kScalar, text))) {
    return ::testing::AssertionFailure() << "Base64Decode differs on " << Printable(text);
  }
  if (!(DecodeText(path, text) == DecodeText(EBase64Path::kScalar, text))) {
    return ::testing::AssertionFailure() << "base64_decode differs on " << Printable(text);
  }
  return ::testing::AssertionSuccess();
}

std::string RandomBytes(std::mt19937& rng, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

std::string EncodeWithTables(const std::string& bytes) {
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const long long length =
      Base64EncodeOn(EBase64Path::kScalar, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size(), &text[0]);
  text.resize(static_cast<size_t>(length));
  return text;
}

class Base64PathsTest : public ::testing::TestWithParam<EBase64Path> {
 protected:
  void SetUp() override {
    if (!Base64PathSupported(GetParam())) GTEST_SKIP() << "this CPU lacks the path";
  }
};

TEST_P(Base64PathsTest, EncodesAsTheTables) {
  std::mt19937 rng(7);
  // Past several of the widest unrolled blocks, with every remainder.
  for (size_t size = 0; size < 800; ++size) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(rng, size);
    ASSERT_EQ(Encode(EBase64Path::kScalar, bytes), Encode(GetParam(), bytes));
  }
}

TEST_P(Base64PathsTest, DecodesRandomAndMutatedTextAsTheTables) {
  std::mt19937 rng(11);
  // Bytes a mutation may put in: letters of every class, pad, blanks, NUL, the neighbours of
  // each class and bytes with the top bit set.
  const std::string kMutations =
      std::string("Aa0+/=Zz9 \n\r\t-_.@[`{:,*") + '\0' + "\x80\xC1\xC3\xEF\xFF\x7F";
  for (int round = 0; round < 3000; ++round) {
    // Mostly short texts, some past several of the widest unrolled blocks.
    const size_t size = rng() % 4 == 0 ? rng() % 1200 : rng() % 200;
    std::string text = EncodeWithTables(RandomBytes(rng, size));
    const int mutations = static_cast<int>(rng() % 4);
    for (int m = 0; m < mutations && !text.empty(); ++m) {
      const size_t pos = rng() % text.size();
      switch (rng() % 4) {
        case 0:
          text[pos] = kMutations[rng() % kMutations.size()];
          break;
        case 1:
          text[pos] = static_cast<char>(rng());
          break;
        case 2:
          text.insert(pos, 1, kMutations[rng() % kMutations.size()]);
          break;
        default:
          text.erase(pos, 1);
          break;
      }
    }
    if (rng() % 8 == 0) text.resize(rng() % (text.size() + 1));
    if (rng() % 8 == 0) text.append(rng() % 3, '=');
    ASSERT_TRUE(DecodesAsTheTables(GetParam(), text));
  }
}

TEST_P(Base64PathsTest, EveryByteAtEveryPlaceDecodesAsTheTables) {
  std::mt19937 rng(13);
  // 80 groups reach the unrolled, the single and the last blocks of each path; the padded
  // ends put the byte into the group the tables decode alone.
  const std::string body = EncodeWithTables(RandomBytes(rng, 80 * 3));
  for (const char* pszEnd : {"", "Zg==", "Zm8="}) {
    const std::string text = body + pszEnd;
    for (size_t pos = 0; pos < text.size(); ++pos) {
      for (int value = 0; value < 256; ++value) {
        std::string mutated = text;
        mutated[pos] = static_cast<char>(value);
        ASSERT_TRUE(DecodesAsTheTables(GetParam(), mutated)) << "byte " << value << " at " << pos;
      }
    }
  }
}

TEST_P(Base64PathsTest, EveryAlignmentOfSourceAndDestinationGivesTheTablesBytes) {
  std::mt19937 rng(17);
  const std::string bytes = RandomBytes(rng, 400);
  const std::string text = EncodeWithTables(bytes);
  for (size_t iShift = 0; iShift < 32; ++iShift) {
    SCOPED_TRACE(iShift);
    // Source and destination both start iShift bytes into their buffers.
    const std::string shiftedBytes = std::string(iShift, 'x') + bytes;
    std::string ours(iShift + text.size() + 1 + kSlack, kFill), tables = ours;
    const auto* src = reinterpret_cast<const unsigned char*>(shiftedBytes.data()) + iShift;
    ASSERT_EQ(Base64EncodeOn(EBase64Path::kScalar, src, bytes.size(), &tables[iShift]),
              Base64EncodeOn(GetParam(), src, bytes.size(), &ours[iShift]));
    ASSERT_EQ(tables, ours);
    const std::string shiftedText = std::string(iShift, 'x') + text;
    const int len = static_cast<int>(text.size());
    std::string decoded(iShift + bytes.size() + kSlack, kFill), decodedTables = decoded;
    ASSERT_EQ(static_cast<int>(bytes.size()),
              Base64DecodeOn(GetParam(), shiftedText.data() + iShift, len, &decoded[iShift]));
    Base64DecodeOn(EBase64Path::kScalar, shiftedText.data() + iShift, len, &decodedTables[iShift]);
    ASSERT_EQ(decodedTables, decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(Fast, Base64PathsTest,
                         ::testing::Values(EBase64Path::kAvx2, EBase64Path::kAvx512),
                         ::testing::PrintToStringParamName());

}  // namespace

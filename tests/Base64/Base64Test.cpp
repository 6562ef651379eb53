/*
 * Runs two Base64 families over shared vectors and compares their results. Base64Encode and
 * Base64Decode take counted input, and their decoder refuses malformed text outright.
 * base64_encode allocates its text for FreeEncoder to release, and base64_decode reads a
 * terminated string and may end early at a group boundary. The fixed tables pin return values and
 * the bytes around the output, and the random round trip feeds one family's text to the other, so
 * both must agree on every character.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Base64.h"

namespace {

// The RFC 4648 test vectors, and one long enough for the multi-group steps.
const struct Vector {
  const char* pszPlain;
  const char* pszEncoded;
} kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"The quick brown fox jumps over the lazy dog!",
     "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZyE="},
};

// The caller picks the seed, so a failing size gives the same bytes again on the next run. The
// cast keeps the low 8 bits of each draw, so zero bytes can occur and the result must be handled
// by size, not as a terminated string.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// Encodes with the simple family and frees the text.
std::string SimpleEncode(const std::string& bytes) {
  // Starting from null lets the line that builds the text tell "nothing allocated" from a real
  // buffer. The checks are EXPECT rather than ASSERT, so a failed one still reaches FreeEncoder,
  // and the text is copied before it is freed.
  char* pText = nullptr;
  const int length = Base::base64_encode(bytes.data(), static_cast<int>(bytes.size()), &pText);
  EXPECT_GE(length, 0);
  std::string text = pText == nullptr ? std::string() : std::string(pText);
  EXPECT_EQ(static_cast<size_t>(length), text.size());
  Base::FreeEncoder(pText);
  return text;
}

TEST(Base64Test, EncodersGiveRfcVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.pszPlain);
    const int len = static_cast<int>(std::strlen(v.pszPlain));
    // Four characters for each started group of three bytes, plus the terminator: "foob" gives (4
    // + 2) / 3 * 4 + 1 = 9. The 'x' fill means the terminator has to come from the encoder.
    std::vector<char> dest((len + 2) / 3 * 4 + 1, 'x');
    EXPECT_EQ(static_cast<long long>(std::strlen(v.pszEncoded)),
              Base::Base64Encode(v.pszPlain, len, dest.data()));
    EXPECT_STREQ(v.pszEncoded, dest.data());

    // The old content proves that the result replaces the string instead of being appended, also
    // for the empty vector.
    std::string out = "old";
    EXPECT_TRUE(Base::Base64Encode(out, std::string(v.pszPlain)));
    EXPECT_EQ(v.pszEncoded, out);
    EXPECT_EQ(v.pszEncoded, SimpleEncode(v.pszPlain));
  }
}

TEST(Base64Test, DecodersGiveRfcVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.pszEncoded);
    std::string out = "old";
    EXPECT_TRUE(Base::Base64Decode(out, std::string(v.pszEncoded)));
    EXPECT_EQ(v.pszPlain, out);

    char buffer[64] = {0};
    const int expected = static_cast<int>(std::strlen(v.pszPlain));
    EXPECT_EQ(expected, Base::base64_decode(v.pszEncoded, buffer));
    // Compared by the returned length, so the test does not depend on a terminator after the
    // decoded bytes.
    EXPECT_EQ(v.pszPlain, std::string(buffer, expected));
    EXPECT_EQ(expected, Base::base64_decode_length(v.pszEncoded));
    // A null destination asks for the length alone and must agree with base64_decode_length.
    EXPECT_EQ(expected, Base::base64_decode(v.pszEncoded, nullptr));
  }
}

TEST(Base64Test, BufferDecodeIsStrict) {
  struct Case {
    std::string in;
    int iResult;
    std::string out;
  };
  // The explicit length 4 keeps the zero byte inside its row, where a plain literal would end at
  // "Zm". The two long rows differ in a single '-', placed near the end so that a decoder working
  // in larger blocks has to notice it there.
  const Case kCases[] = {
      {"Zg==", 1, "f"},
      {"Zh==", 1, "f"},  // bits beyond the last byte are not examined
      {"Zm9=", 2, "fo"},
      {"Zm9vYmFy", 6, "foobar"},
      {"", 0, ""},
      {"Zg=", -1, ""},
      {"Zg", -1, ""},
      {"Z", -1, ""},
      {"Zm9v\n", -1, ""},
      {"Zg==Zm9v", -1, ""},
      {"====", -1, ""},
      {"Z===", -1, ""},
      {"Zg=a", -1, ""},
      {"Zm 9", -1, ""},
      {std::string("Zm\0v", 4), -1, ""},
      {"Zm9\xC3", -1, ""},
      {"Zm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9v-m9vZm9v", -1, ""},
      {"Zm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9v", 42,
       "foofoofoofoofoofoofoofoofoofoofoofoofoofoo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    // One byte more than the largest possible result, so dest[iResult] exists even without
    // padding: 8 characters give 8 / 4 * 3 + 1 = 7 bytes, of which 6 are decoded and index 6 is
    // the guard.
    std::vector<char> dest(c.in.size() / 4 * 3 + 1, '\x7f');
    const int iResult = Base::Base64Decode(c.in.data(), static_cast<int>(c.in.size()), dest.data());
    EXPECT_EQ(c.iResult, iResult);
    if (iResult >= 0) {
      EXPECT_EQ(c.out, std::string(dest.data(), iResult));
      // Nothing past the decoded bytes is touched.
      EXPECT_EQ('\x7f', dest[iResult]);
    }

    // The string overload must leave its target alone on failure, while a successful decode of
    // empty text clears it.
    std::string out = "keep";
    EXPECT_EQ(c.iResult >= 0, Base::Base64Decode(out, c.in));
    EXPECT_EQ(c.iResult >= 0 ? c.out : "keep", out);
  }
}

TEST(Base64Test, SimpleDecodeIsLenientAtTheEnd) {
  struct Case {
    const char* pszIn;
    int iResult;
    const char* pszOut;
  };
  // Where the foreign character stands decides the result. In the first place of a group it ends
  // the decoding with the bytes so far, which may be 0. In a later place the group is already
  // begun, and the whole call fails with -1.
  const Case kCases[] = {
      {"Zm9v Zm9v", 3, "foo"},  // decoding ends at the blank
      {"Zg==Zm9v", 1, "f"},     // text after a padded group is ignored
      {"Zm8=Zg==", 2, "fo"},   {"=AAA", 0, ""},
      {"Zm9vYg", -1, ""},  // group cut short
      {"Zm9", -1, ""},         {"Z", -1, ""},
      {"Zm=v", -1, ""},  // fourth character after a "=" third
      {"Zm=", -1, ""},         {"Z*9v", -1, ""},
      {"Zm*v", -1, ""},        {"Zm9*", -1, ""},
      {"Zm9v\n", 3, "foo"},    {"Zm9vYmFy", 6, "foobar"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszIn);
    char buffer[16] = {0};
    const int iResult = Base::base64_decode(c.pszIn, buffer);
    EXPECT_EQ(c.iResult, iResult);
    if (iResult >= 0) {
      EXPECT_EQ(c.pszOut, std::string(buffer, iResult));
    }
  }
  char buffer[4];
  EXPECT_EQ(-1, Base::base64_decode(nullptr, buffer));
}

TEST(Base64Test, SimpleDecodeStopsInsideLongText) {
  // Long enough for whole blocks of groups, with the stop at every distance from them.
  std::string foo;
  for (int i = 0; i < 20; ++i) foo += "Zm9v";
  struct Case {
    std::string strTail;
    int iExtra;  // bytes decoded from the tail, or -1 for a failure
  };
  const Case kCases[] = {
      {" Zm9v", 0}, {"Zg==Zm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9v", 1},   {"Zm8=", 2}, {"Zm=v", -1},
      {"Zm9", -1},  {"\nZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9vZm9v", 0},
  };
  // The bound is inclusive, so the tail is tried after 0 to 20 whole groups, from no prefix at all
  // to the full text.
  for (size_t cut = 0; cut <= foo.size(); cut += 4) {
    for (const Case& c : kCases) {
      const std::string text = foo.substr(0, cut) + c.strTail;
      SCOPED_TRACE(text);
      // Each whole group before the tail gives three bytes: a cut of 8 with the "Zg==" tail
      // expects 8 / 4 * 3 + 1 = 7. A bad tail fails the call however much was decoded before it.
      const int expected = c.iExtra < 0 ? -1 : static_cast<int>(cut / 4 * 3) + c.iExtra;
      // Room for the prefix, up to two bytes from the tail, and eight guard bytes that show a
      // block-wise store running past the result.
      std::vector<unsigned char> out(cut / 4 * 3 + 2 + 8, 0xA5);
      const int iResult = Base::base64_decode(text.c_str(), out.data());
      ASSERT_EQ(expected, iResult);
      if (iResult < 0) continue;
      // Compares whole triples. The one or two bytes a padded tail adds are covered by the count
      // above.
      for (int i = 0; i + 2 < iResult; i += 3) {
        ASSERT_EQ(0, std::memcmp(out.data() + i, "foo", 3));
      }
      for (size_t i = static_cast<size_t>(iResult); i < out.size(); ++i) {
        ASSERT_EQ(0xA5, out[i]) << "write past the decoded bytes at " << i;
      }
    }
  }
}

TEST(Base64Test, DecodeLengthCountsPads) {
  struct Case {
    const char* pszIn;
    int iResult;
  };
  // The length is worked out from the group count and the pads: "Zm9vZg==" gives 8 / 4 * 3 - 2 =
  // 4. It does not validate the text, so "Zm=v" yields 2 here although decoding it into a buffer
  // fails.
  const Case kCases[] = {
      {"Zm9v", 3}, {"Zm8=", 2}, {"Zg==", 1}, {"", 0}, {"Zm9", -1}, {"Zm9vZg==", 4}, {"Zm=v", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszIn);
    EXPECT_EQ(c.iResult, Base::base64_decode_length(c.pszIn));
    EXPECT_EQ(c.iResult, Base::base64_decode(c.pszIn, nullptr));
  }
  EXPECT_EQ(-1, Base::base64_decode_length(nullptr));
}

TEST(Base64Test, RandomDataRoundTripsThroughBothFamilies) {
  // The sizes cover all three remainders of a division by 3, and so zero, one and two pads, for
  // short input and around 28 and 96 bytes.
  for (size_t size : {1u, 2u, 3u, 27u, 28u, 29u, 95u, 96u, 97u, 1000u, 65537u}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    std::string text;
    ASSERT_TRUE(Base::Base64Encode(text, bytes));
    EXPECT_EQ(text, SimpleEncode(bytes));

    std::string strict;
    ASSERT_TRUE(Base::Base64Decode(strict, text));
    EXPECT_EQ(bytes, strict);

    std::vector<char> lenient(size + 3);
    ASSERT_EQ(static_cast<int>(size), Base::base64_decode(text.c_str(), lenient.data()));
    // Built with an explicit size because the random bytes may contain zeros.
    EXPECT_EQ(bytes, std::string(lenient.data(), size));
    EXPECT_EQ(static_cast<int>(size), Base::base64_decode_length(text.c_str()));
  }
}

TEST(Base64Test, OneBadCharacterAnywhereFailsStrictDecode) {
  const std::string text = "Zm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFy";
  for (size_t pos = 0; pos < text.size(); ++pos) {
    // None of these belongs to the standard alphabet, and '\xFF' is negative where char is signed,
    // which matters to a table lookup.
    for (char bad : {'=', '\n', ' ', '\0', '-', '\xFF'}) {
      SCOPED_TRACE(pos);
      std::string mutated = text;
      mutated[pos] = bad;
      std::string out = "keep";
      // The one accepted change turns the last group into "YmF=", a valid padded group with two
      // bytes. A '=' one place earlier is followed by 'y' and is refused.
      const bool bPadAtEnd = bad == '=' && pos == text.size() - 1;
      EXPECT_EQ(bPadAtEnd, Base::Base64Decode(out, mutated));
    }
  }
}

TEST(Base64Test, SizesBeyondThirtyTwoBitArithmeticAreRefused) {
  // Refused before the data is read, so a one-byte buffer stands for a huge one.
  const char byte = 'x';
  // The variable's own address serves as a non-null marker, so storing either null or a new buffer
  // would show.
  char* pText = reinterpret_cast<char*>(&pText);  // must stay as it was
  char* const pBefore = pText;
  // INT_MAX / 4 + 1 is 536870912, and four times that is 2147483648, one more than an int can
  // hold.
  for (int size : {-1, INT_MIN, INT_MAX / 4 + 1, INT_MAX}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(-1, Base::base64_encode(&byte, size, &pText));
    EXPECT_EQ(pBefore, pText);
  }
  char dest[8] = {0};
  EXPECT_EQ(-1, Base::Base64Encode(&byte, -1, dest));
  EXPECT_EQ(-1, Base::Base64Decode("Zm9v", -4, dest));
}

// SimpleEncode frees without a null check and so relies on this. The test passes if the call
// returns.
TEST(Base64Test, FreeEncoderIgnoresNull) { Base::FreeEncoder(nullptr); }

}  // namespace

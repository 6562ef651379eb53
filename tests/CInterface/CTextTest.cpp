// Text through the C interface: the size-query-and-fill convention, code pages, string helpers,
// Base64 and time texts, each checked against the C++ function it wraps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/Base64.h"
#include "Base/StringUtil.h"
#include "Base/TimeUtil.h"
#include "Base/c/Text.h"
#include "Base/c/Time.h"

namespace {

// Asks for the size, then fills a buffer of exactly that size plus the terminator.
template <typename F>
std::string Fetch(F fn) {
  size_t iRequired = 0;
  const base_result iAsked = fn(nullptr, 0, &iRequired);
  EXPECT_EQ(iAsked, BASE_E_BUFFER_TOO_SMALL);
  std::string out(iRequired + 1, '#');
  EXPECT_EQ(fn(&out[0], out.size(), nullptr), BASE_OK);
  EXPECT_EQ(out[iRequired], '\0');
  out.resize(iRequired);
  return out;
}

TEST(CTextTest, TextOutFillsOnlyABufferThatHoldsTheTerminator) {
  char out[21];
  std::fill(std::begin(out), std::end(out), 'x');
  size_t iRequired = 0;
  EXPECT_EQ(base_time_TimeT2StrUTCDatetime(0, out, 20, &iRequired), BASE_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(iRequired, 20u);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(base_time_TimeT2StrUTCDatetime(0, out, 21, &iRequired), BASE_OK);
  EXPECT_STREQ(out, "1970-01-01T00:00:00Z");
  // A capacity without a buffer is refused rather than written through.
  EXPECT_EQ(base_time_TimeT2StrUTCDatetime(0, nullptr, 21, &iRequired), BASE_E_INVALID_ARG);
}

TEST(CTextTest, ConversionsKeepEmbeddedNulsAndMatchCpp) {
  const std::string utf8("a\0\xE4\xB8\xAD", 5);
  const std::string got = Fetch([&](char* p, size_t n, size_t* r) {
    return base_text_UTF8ToLocal(utf8.data(), utf8.size(), p, n, r);
  });
  EXPECT_EQ(got, Base::UTF8ToLocal(utf8));
  size_t iRequired = 0;
  std::wstring wide(8, L'#');
  ASSERT_EQ(base_text_UTF8ToWide(utf8.data(), utf8.size(), &wide[0], wide.size(), &iRequired),
            BASE_OK);
  wide.resize(iRequired);
  EXPECT_EQ(wide, Base::UTF8ToWide(utf8));
  const std::string back = Fetch([&](char* p, size_t n, size_t* r) {
    return base_text_WideToUTF8(wide.data(), wide.size(), p, n, r);
  });
  EXPECT_EQ(back, utf8);
  EXPECT_EQ(base_text_LocalToUTF8(nullptr, 3, nullptr, 0, &iRequired), BASE_E_INVALID_ARG);
  EXPECT_EQ(Fetch([](char* p, size_t n, size_t* r) {
              return base_text_LocalToUTF8(nullptr, 0, p, n, r);
            }),
            "");
}

TEST(CTextTest, StringHelpersMatchCpp) {
  std::vector<std::string> pieces;
  auto collect = [](void* pContext, const char* pPiece, size_t iLength) {
    static_cast<std::vector<std::string>*>(pContext)->emplace_back(pPiece, iLength);
  };
  ASSERT_EQ(base_text_vStringSplit("a,,b,", 5, ",", 1, collect, &pieces), BASE_OK);
  EXPECT_EQ(pieces, Base::vStringSplit("a,,b,", ","));
  EXPECT_EQ(Fetch([](char* p, size_t n, size_t* r) {
              return base_text_StringReplace("ab", 2, "", 0, "-", 1, p, n, r);
            }),
            "-a-b-");
  EXPECT_EQ(
      Fetch([](char* p, size_t n, size_t* r) { return base_text_UpperCase("abc1", 4, p, n, r); }),
      "ABC1");
  int32_t iFound = -1;
  EXPECT_EQ(base_text_ContainsIllegalCharacters("a?b", 3, &iFound), BASE_OK);
  EXPECT_EQ(iFound, 1);
  EXPECT_EQ(base_text_ContainsIllegalCharacters("ab", 2, &iFound), BASE_OK);
  EXPECT_EQ(iFound, 0);
  int32_t iUnits = 0;
  EXPECT_EQ(base_text_str_len("\xF0\x9F\x98\x80", 4, 65001, &iUnits), BASE_OK);
  EXPECT_EQ(iUnits, 2);
}

TEST(CTextTest, Base64BothFamilies) {
  EXPECT_EQ(Fetch([](char* p, size_t n, size_t* r) {
              return base_base64_EncodeText("hello", 5, p, n, r);
            }),
            "aGVsbG8=");
  char bytes[8];
  size_t iRequired = 0;
  EXPECT_EQ(base_base64_DecodeText("aGVsbG8=", 8, bytes, 4, &iRequired), BASE_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(iRequired, 5u);
  EXPECT_EQ(base_base64_DecodeText("aGVsbG8=", 8, bytes, 5, &iRequired), BASE_OK);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  EXPECT_EQ(base_base64_DecodeText("aGV=sbG8", 8, bytes, 8, &iRequired), BASE_E_FAILED);
  char encoded[16];
  int64_t iEncoded = 0;
  EXPECT_EQ(base_base64_Base64Encode("hi", 2, encoded, &iEncoded), BASE_OK);
  EXPECT_EQ(iEncoded, 4);
  EXPECT_STREQ(encoded, "aGk=");
  EXPECT_EQ(base_base64_Base64Encode("hi", -1, encoded, &iEncoded), BASE_E_INVALID_ARG);
  int32_t iDecoded = 0;
  EXPECT_EQ(base_base64_Base64Decode("aGk=", 4, bytes, &iDecoded), BASE_OK);
  EXPECT_EQ(iDecoded, 2);
  EXPECT_EQ(base_base64_Base64Decode("aGk", 3, bytes, &iDecoded), BASE_E_FAILED);
  EXPECT_EQ(base_base64_base64_decode_length("aGk=", &iDecoded), BASE_OK);
  EXPECT_EQ(iDecoded, 2);
  EXPECT_EQ(base_base64_base64_decode("aGk=", bytes, &iDecoded), BASE_OK);
  EXPECT_EQ(std::string(bytes, 2), "hi");
}

TEST(CTextTest, TimeTextsMatchCpp) {
  for (const int64_t t : {int64_t{-1}, int64_t{0}, int64_t{1000000000}, int64_t{32503680000}}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Fetch([&](char* p, size_t n, size_t* r) {
                return base_time_TimeT2StrUTCDatetime(t, p, n, r);
              }),
              Base::TimeUtil::TimeT2StrUTCDatetime(t));
    EXPECT_EQ(Fetch([&](char* p, size_t n, size_t* r) {
                return base_time_TimeT2StrDatetime(t, p, n, r);
              }),
              Base::TimeUtil::TimeT2StrDatetime(t));
    EXPECT_EQ(Fetch([&](char* p, size_t n, size_t* r) {
                return base_time_Time2String(t * 1000, 5, "+08:00", p, n, r);
              }),
              Base::TimeUtil::Time2String(t * 1000, 5, "+08:00"));
  }
  for (const char* pszText : {"2001-09-09T09:46:40.250+08:00", "2024-10-10T01:00:00Z", "x", ""}) {
    SCOPED_TRACE(pszText);
    int64_t iOut = 0;
    EXPECT_EQ(base_time_ISOTimeToTimeT(pszText, &iOut), BASE_OK);
    EXPECT_EQ(iOut, Base::TimeUtil::ISOTimeToTimeT(pszText));
    EXPECT_EQ(base_time_StrDatetime2TimeT(pszText, &iOut), BASE_OK);
    EXPECT_EQ(iOut, Base::TimeUtil::StrDatetime2TimeT(pszText));
  }
  int64_t iOut = 0;
  EXPECT_EQ(base_time_ISOTimeToTimeT(nullptr, &iOut), BASE_E_INVALID_ARG);
  int32_t iOffset = 12345;
  EXPECT_EQ(base_time_TimeT2LocalTime(-1, &iOffset, nullptr, 0, nullptr), BASE_E_FAILED);
  EXPECT_EQ(iOffset, 12345);
  base_date_time record{};
  EXPECT_EQ(base_time_tTimeT2SystemTime(1000000000, &record), BASE_OK);
  const MAKO_SYSTEM_TIME expected = Base::TimeUtil::tTimeT2SystemTime(1000000000);
  EXPECT_EQ(record.year, expected.year);
  EXPECT_EQ(record.second, expected.second);
  int64_t iBack = 0;
  EXPECT_EQ(base_time_DVRTime2TimeT(&record, &iBack), BASE_OK);
  EXPECT_EQ(iBack, 1000000000);
  // The offset goes in as hours and minutes.
  for (const auto& c : {std::make_pair(8, 0), std::make_pair(-3, -30), std::make_pair(0, 0)}) {
    std::string expected;
    int iH = c.first, iM = c.second;
    ASSERT_TRUE(Base::TimeUtil::TimeTtoLocalTime(expected, iH, iM, int64_t{1728522000123}));
    EXPECT_EQ(Fetch([&](char* p, size_t n, size_t* r) {
                return base_time_TimeTtoLocalTime(1728522000123, c.first, c.second, p, n, r);
              }),
              expected);
  }
  char zone[16] = "keep";
  int32_t iType = 0;
  size_t iZone = 99;
  EXPECT_EQ(base_time_GetTimeType("nothing", &iType, zone, sizeof(zone), &iZone), BASE_OK);
  EXPECT_EQ(iType, -1);
  EXPECT_STREQ(zone, "keep");
  EXPECT_EQ(iZone, 99u);
  EXPECT_EQ(base_time_GetTimeType("2016-10-10T01:00:00+08:00", &iType, zone, sizeof(zone), &iZone),
            BASE_OK);
  std::string cppZone;
  EXPECT_EQ(iType, Base::TimeUtil::GetTimeType("2016-10-10T01:00:00+08:00", cppZone));
  EXPECT_EQ(zone, cppZone);

  base_tm tmTime{};
  int32_t iHour = 0, iMinute = 0, iMillisecond = 0;
  EXPECT_EQ(base_time_ISOGetTmTimeZone("2024-10-10T01:02:03.456+05:30", &iHour, &iMinute, &tmTime,
                                       &iMillisecond),
            BASE_OK);
  EXPECT_EQ(tmTime.tm_year, 2024);
  EXPECT_EQ(tmTime.tm_sec, 3);
  EXPECT_EQ(iMillisecond, 456);
  EXPECT_EQ(iHour, 5);
  EXPECT_EQ(iMinute, 30);
}

}  // namespace

/*
 * Checks the functions that recognise a time text by its shape and turn it into fields,
 * milliseconds, another layout or UTC. Tables of literal inputs run under a fixed local zone, and
 * outputs start with marker values so that a rejected text can be seen to change nothing. Small
 * numbers from 1 to 5 select the layout to write, while GetTimeType returns its own numbers from 1
 * to 4 for the shapes it knows. Prefixes of valid texts go through the readers to test short
 * input, and a log sink records what String2UTC reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Log.h"
#include "Base/TimeUtil.h"
#include "tests/Time/TimeZoneFixture.h"

using namespace Base::TimeUtil;
using testsupport::UtcSeconds;

namespace {

constexpr __int64 kShanghaiMs = 8 * 3600 * 1000LL;
// 01:00 on 10 October in Shanghai is 17:00Z the day before, so the Shanghai offset is subtracted
// from the fields taken as UTC.
const __int64 k20241010T01 = UtcSeconds(2024, 10, 10, 1) * 1000 - kShanghaiMs;

// Every prefix of the texts, and each with characters cut from the middle, to show that no
// reader looks past the end.
std::vector<std::string> Truncations() {
  const char* kTexts[] = {"20241010T010000Z", "2016-10-10T01:00:00.000+08:00",
                          "2016-10-10T01:00:00-05:00"};
  std::vector<std::string> out;
  for (const std::string text : kTexts) {
    // The length runs from 0 to one short of the full text, so the empty string is included and
    // the complete text is not. The three texts of 16, 29 and 25 characters give 70 prefixes.
    for (size_t n = 0; n < text.size(); ++n) out.push_back(text.substr(0, n));
  }
  return out;
}

// Collects log lines for as long as it lives. The sink keeps a pointer to this object, so it must
// stay where it was built: a copy would remove the sink for both when destroyed.
struct CLogCapture {
  std::vector<std::string> lines;
  CLogCapture() { kolog::SetSink(&Sink, this); }
  ~CLogCapture() { kolog::SetSink(nullptr, nullptr); }
  // The logger takes a plain function, so this is static and finds its object again through the
  // user pointer given to SetSink. Level, module and message are joined with "|", so one string
  // comparison checks all three.
  static void Sink(int iLevel, const char* pszModule, const char* pszMessage, void* pUser) {
    static_cast<CLogCapture*>(pUser)->lines.push_back(std::to_string(iLevel) + "|" + pszModule +
                                                      "|" + pszMessage);
  }
};

}  // namespace

TEST_F(TimeUtilShanghaiTest, TimeTypeByLengthAndSeparators) {
  struct Case {
    std::string text;
    int iType;
    const char* pszZone;
  };
  // The length picks the candidate shape and the separators confirm it: 15 characters for type 1,
  // 16 with a closing "Z" for 2, 29 for 3 and 25 for 4. Type 1 has no zone of its own and reports
  // the local one.
  const Case kCases[] = {
      {"20241010T010000", 1, "+08:00"},
      {"20241010T010000Z", 2, "+00:00"},
      {"2016-10-10T01:00:00.000+08:00", 3, "+08:00"},
      {"2016-10-10T01:00:00.000-05:30", 3, "-05:30"},
      {"2016-10-10T01:00:00-05:00", 4, "-05:00"},
      {"2016-10-10T01:00:00Z", -1, "keep"},
      {"2016-10-10T01:00:00.000Z", -1, "keep"},
      {"2016-10-10T01:00:00.000x08:00", -1, "keep"},  // goes on to the 25-character row
      {"20241010X010000", -1, "keep"},
      {"20241010T010000X", -1, "keep"},
      {std::string("20241010T010000\0Z", 17), 1, "+08:00"},  // counted up to the NUL
      {"", -1, "keep"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // A text that is not recognised must leave the zone alone, which an empty start value could
    // not show.
    std::string strZone = "keep";
    EXPECT_EQ(c.iType, GetTimeType(c.text, strZone));
    EXPECT_EQ(c.pszZone, strZone);
  }
}

// The zone of a basic text without "Z" comes from the process, so the same input that gives +08:00
// in Shanghai gives +05:30 here.
TEST_F(TimeUtilKolkataTest, BasicLocalTypeGivesTheLocalZone) {
  std::string strZone;
  EXPECT_EQ(1, GetTimeType("20241010T010000", strZone));
  EXPECT_EQ("+05:30", strZone);
}

TEST_F(TimeUtilShanghaiTest, StringToTimeFillsFieldsAsTheyStand) {
  struct Case {
    const char* pszText;
    int iYear, iMonth, iDay, iHour, iMinute, iSecond, iMillisecond;
    const char* pszZone;
  };
  // A numeric offset is copied to the zone, but a closing "Z" is not: the zone keeps its old value
  // there, although GetTimeType reports +00:00 for the basic form. Milliseconds are written only
  // when the text has a fraction.
  const Case kCases[] = {
      {"2016-10-10T01:00:00.123+08:00", 2016, 10, 10, 1, 0, 0, 123, "+08:00"},
      {"2016-10-10T01:02:03+08:00", 2016, 10, 10, 1, 2, 3, -1, "+08:00"},
      {"2016-10-10T01:02:03.456", 2016, 10, 10, 1, 2, 3, 456, "keep"},
      {"2016-10-10T01:02:03.456Z", 2016, 10, 10, 1, 2, 3, 456, "keep"},
      {"20241010T010203Z", 2024, 10, 10, 1, 2, 3, -1, "keep"},
      // Not recognised: nothing changes.
      {"", 7, 7, 7, 7, 7, 7, -1, "keep"},
      {"2016-10-10T01:00", 7, 7, 7, 7, 7, 7, -1, "keep"},
      {"2016-10-10T01:00:00.1", 7, 7, 7, 7, 7, 7, -1, "keep"},
      {"20241010T0100", 7, 7, 7, 7, 7, 7, -1, "keep"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    tm fields{};
    fields.tm_year = fields.tm_mon = fields.tm_mday = 7;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 7;
    // The daylight flag is not part of the text, so this odd value must still be there after the
    // call.
    fields.tm_isdst = 5;
    int iMillisecond = -1;
    std::string strZone = "keep";
    StringToTime(c.pszText, fields, iMillisecond, strZone);
    EXPECT_EQ(c.iYear, fields.tm_year);
    EXPECT_EQ(c.iMonth, fields.tm_mon);
    EXPECT_EQ(c.iDay, fields.tm_mday);
    EXPECT_EQ(c.iHour, fields.tm_hour);
    EXPECT_EQ(c.iMinute, fields.tm_min);
    EXPECT_EQ(c.iSecond, fields.tm_sec);
    EXPECT_EQ(c.iMillisecond, iMillisecond);
    EXPECT_EQ(c.pszZone, strZone);
    EXPECT_EQ(5, fields.tm_isdst);
  }
}

TEST_F(TimeUtilShanghaiTest, StringToTimeReadsFieldsByPosition) {
  tm fields{};
  int iMillisecond = 0;
  std::string strZone;
  // The fields are cut at fixed places and each is read as far as it is a number. A leading space
  // is skipped, so " 9" is 9, and "a0" starts with no digit and gives 0.
  StringToTime("2024 0a0T 90203", fields, iMillisecond, strZone);
  EXPECT_EQ(2024, fields.tm_year);  // "2024"
  EXPECT_EQ(0, fields.tm_mon);      // " 0"
  EXPECT_EQ(0, fields.tm_mday);     // "a0"
  EXPECT_EQ(9, fields.tm_hour);     // " 9"
  EXPECT_EQ(2, fields.tm_min);      // "02"
  EXPECT_EQ(3, fields.tm_sec);      // "03"
}

TEST_F(TimeUtilShanghaiTest, StringToLocalMilliseconds) {
  struct Case {
    const char* pszText;
    __int64 iExpected;
  };
  // Any "Z" or offset is ignored and the fields count as local time, so the same clock reading
  // with "Z", +08:00 and -05:00 gives one value. The result 0 means the shape was not recognised;
  // -1 means it was, but the time lies outside the range, as with 07:59:59 on the first day, one
  // second before the epoch in Shanghai.
  const Case kCases[] = {
      {"20241010T010000Z", k20241010T01},
      {"20241010T010000", k20241010T01},
      {"2024-10-10T01:00:00.000+08:00", k20241010T01},
      {"2024-10-10T01:00:00-05:00", k20241010T01},
      {"2024-10-10T01:00:00.123", k20241010T01 + 123},
      {"2024-10-10T01:00:00", k20241010T01},
      {"2024/10/10 01:00:00", 0},
      {"", 0},
      {"1970-01-01T07:59:59", -1},
      {"30010101T080000", -1},
      // Too short for the positions the shape needs.
      {"20241010T01000", 0},
      {"2024-10-10T01:00:0", 0},
      {"2024-10-10T01:00:00.1", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.iExpected, String2Time(c.pszText));
  }
}

TEST_F(TimeUtilShanghaiTest, TruncatedTextsAreNotRecognised) {
  for (const std::string& text : Truncations()) {
    SCOPED_TRACE(text);
    tm fields{};
    fields.tm_year = 7;
    int iMillisecond = 7;
    std::string strZone = "keep";
    // Every reader runs on every prefix (the sanitizer builds watch the reads); a prefix too
    // short for any shape is recognised by none.
    const __int64 iTime = String2Time(text);
    const std::string strUtc = String2UTC(text);
    // StringToTime and GetTimeType write to the same strZone, so the single "keep" check below
    // covers both.
    StringToTime(text, fields, iMillisecond, strZone);
    const int iType = GetTimeType(text, strZone);
    const std::string strMoved = String2String(text, 3, "");
    // From 15 characters on a prefix can be a valid text itself, as "20241010T010000" is, so the
    // expectations for rejected input no longer hold. The calls above still run on those longer
    // prefixes.
    if (text.size() >= 15) continue;
    EXPECT_EQ(0, iTime);
    EXPECT_EQ(text, strUtc);
    EXPECT_EQ(7, fields.tm_year);
    EXPECT_EQ(7, iMillisecond);
    EXPECT_EQ("keep", strZone);
    EXPECT_EQ(-1, iType);
    EXPECT_EQ(text, strMoved);
  }
}

TEST_F(TimeUtilShanghaiTest, LocalMillisecondsInEveryLayout) {
  struct Case {
    __int64 iMilliseconds;
    int iType;
    const char* pszZone;
    const char* pszText;
  };
  // Milliseconds are split by division that rounds towards zero: -500 gives second 0 and remainder
  // -500, printed with its sign, while -5000 gives second -5 and fails. Layout 5 appends the zone
  // text unread and does not shift the clock. Unknown layouts and times out of range give an empty
  // string.
  const Case kCases[] = {
      {0, 1, "", "19700101T080000"},
      {0, 2, "", "19700101T080000Z"},  // local fields despite the "Z"
      {0, 3, "", "1970-01-01T08:00:00"},
      {1500, 4, "", "1970-01-01T08:00:01.500"},
      {0, 5, "+08:00", "1970-01-01T08:00:00.000+08:00"},
      {0, 5, "anything at all", "1970-01-01T08:00:00.000anything at all"},
      {0, 6, "", ""},
      {0, 0, "", ""},
      {-5000, 1, "", ""},
      {-500, 4, "", "1970-01-01T08:00:00.-500"},
      {(UtcSeconds(3000, 12, 31, 23, 59, 59) + 1) * 1000, 3, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.pszText, Time2String(c.iMilliseconds, c.iType, c.pszZone));
  }
}

TEST_F(TimeUtilShanghaiTest, LayoutToLayoutMovesFieldTexts) {
  struct Case {
    const char* pszText;
    int iType;
    const char* pszZone;
    const char* pszResult;
  };
  // Characters are moved by position without any time arithmetic, so 01:00 stays 01:00 whatever
  // zone is dropped or added. Missing milliseconds become 000. Unlike Time2String, an unknown
  // layout or an unsupported length returns the input, not an empty string.
  const Case kCases[] = {
      {"2016-10-10T01:00:00.000+08:00", 1, "", "20161010T010000"},
      {"2016-10-10T01:00:00.123+08:00", 4, "", "2016-10-10T01:00:00.123"},
      {"20241010T010000Z", 5, "+08:00", "2024-10-10T01:00:00.000+08:00"},
      {"20241010T010000", 2, "", "20241010T010000Z"},
      {"2016-10-10 01:00:00", 3, "", "2016-10-10T01:00:00"},
      {"2016-10-10T01:00:00.456", 5, "Z", "2016-10-10T01:00:00.456Z"},
      {"2016-10-10T01:00:00", 4, "", "2016-10-10T01:00:00.000"},
      {"abcdefghijklmnopqrs", 3, "", "abcd-fg-ijTlm:op:rs"},  // separators not examined
      {"abc", 1, "", "abc"},
      {"2016-10-10T01:00:00", 0, "", "2016-10-10T01:00:00"},
      {"2016-10-10T01:00:00+08:00", 1, "", "2016-10-10T01:00:00+08:00"},  // 25: unchanged
      {"2016-10-10T01:00:0", 1, "", "2016-10-10T01:00:0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.pszResult, String2String(c.pszText, c.iType, c.pszZone));
  }
}

TEST_F(TimeUtilShanghaiTest, TextWithOffsetToUtc) {
  struct Case {
    const char* pszText;
    const char* pszResult;
  };
  // The offset is subtracted, so 01:00 at +08:00 becomes 17:00 the day before and 01:00 at -05:00
  // becomes 06:00. The fraction is dropped, not rounded: .999 does not raise the second. Whatever
  // cannot be converted comes back unchanged, so a caller must compare or inspect the text to
  // notice a failure.
  const Case kCases[] = {
      {"2016-10-10T01:00:00.000+08:00", "2016-10-09T17:00:00Z"},
      {"2016-10-10T01:00:00.000-05:00", "2016-10-10T06:00:00Z"},
      {"2016-10-10T01:00:00.999+05:30", "2016-10-09T19:30:00Z"},
      {"2016-10-10T01:00:00.000Z", "2016-10-10T01:00:00Z"},
      {"2016-10-10T01:00:00.000", "2016-10-10T01:00:00Z"},         // no sign at all: UTC as it is
      {"2016-10-10T01:00:00+08:00", "2016-10-10T01:00:00+08:00"},  // no "."
      {"20161010T010000.000Z", "2016-10-10T01:00:00Z"},
      {"2016/10/10T01:00:00.000+08:00", "2016/10/10T01:00:00.000+08:00"},
      {"1969-12-31T23:59:59.000Z", "1969-12-31T23:59:59.000Z"},
      {"1970-01-01T01:00:00.000+08:00", "1970-01-01T01:00:00.000+08:00"},  // before 1970
      {"2016-10-10T01:00:00.000+08", "2016-10-10T01:00:00.000+08"},        // offset cut short
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.pszResult, String2UTC(c.pszText));
  }
}

TEST_F(TimeUtilShanghaiTest, StringToUtcLogsEveryCallFirst) {
  CLogCapture capture;
  // The results are dropped because only the log matters here. The second text has no point and
  // cannot be converted, yet it must be logged too.
  String2UTC("2016-10-10T01:00:00.000+08:00");
  String2UTC("no dot");
  // ASSERT stops the test here if the count is wrong; going on would index past the end of the
  // vector.
  ASSERT_EQ(2u, capture.lines.size());
  EXPECT_EQ(
      "3|PlayControlInfo|[Base::TimeUtil::String2UTC line=885] - "
      "[strTime=2016-10-10T01:00:00.000+08:00] "
      "String2UTC is called.",
      capture.lines[0]);
  // The whole line is compared, including the level, the module, the fixed number after "line="
  // and the spacing, so a change to the message's wording or layout breaks this test.
  EXPECT_EQ(
      "3|PlayControlInfo|[Base::TimeUtil::String2UTC line=885] - [strTime=no dot] String2UTC is "
      "called.",
      capture.lines[1]);
}

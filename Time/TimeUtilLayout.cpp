// ISO 8601 layouts chosen by type code, read by character position.
#include <string_view>

#include "Base/TimeUtil.h"
#include "Text/LogLine.h"
#include "Time/TimeUtilDetails.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"

namespace Base::TimeUtil {
namespace {

using details::CText;
using details::ReadDecimalAt;
using details::WrapAdd;
using details::WrapMul;
using details::WrapSub;

// Where the six fields of a shape stand: (position, width) of year, month, day, hour, minute,
// second, and how long a text must be to hold them all.
struct CShape {
  // Positions count from 0. In kBasic the hour stands at 9 because character 8 is the "T"; in
  // kExtended each field after the year starts one past its separator.
  size_t pos[6];
  size_t width[6];
  // Equals the last field's position plus its width: 13 + 2 = 15 and 17 + 2 = 19. A shape changed
  // in one place must keep the other in step.
  size_t iMinLength;
};
constexpr CShape kBasic = {{0, 4, 6, 9, 11, 13}, {4, 2, 2, 2, 2, 2}, 15};
constexpr CShape kExtended = {{0, 5, 8, 11, 14, 17}, {4, 2, 2, 2, 2, 2}, 19};
// The three millisecond digits of an extended text stand at 20..22, right after a "." at 19;
// kFractionEnd is one past them and so also the least length of a text with a fraction.
constexpr size_t kFractionPos = 20;
constexpr size_t kFractionEnd = 23;
constexpr size_t kOffsetLength = 6;

bool IsSign(char c) { return c == '+' || c == '-'; }
// False past the end, so callers may probe a text of any length before they know its shape.
bool At(std::string_view text, size_t iPos, char c) {
  return iPos < text.size() && text[iPos] == c;
}

// Numbers as written, in the order of CShape: year 2024 stays 2024 and January is 1. ToBrokenDown
// applies the offsets that tm needs.
struct CFields {
  int value[6];
};

CFields ReadFields(std::string_view text, const CShape& shape) {
  CFields fields;
  // Nothing fails here: ReadDecimalAt gives 0 for a position past the end or a field without
  // digits, and separators are not looked at. Shape and length must be settled by the caller.
  for (int i = 0; i < 6; ++i) fields.value[i] = ReadDecimalAt(text, shape.pos[i], shape.width[i]);
  return fields;
}

// The shape String2Time and String2UTC read: basic when character 8 is "T", extended when
// character 4 is "-"; null when neither, or when the text is too short for the shape.
const CShape* PositionalShape(std::string_view text) {
  // The "T" is tested first. In "20240131T101530" character 8 is the "T"; in "2024-01-31T10:15:30"
  // it is a digit of the day, so the second test decides.
  const CShape* pShape = At(text, 8, 'T') ? &kBasic : At(text, 4, '-') ? &kExtended : nullptr;
  if (pShape == nullptr || text.size() < pShape->iMinLength) return nullptr;
  return pShape;
}

tm ToBrokenDown(const CFields& fields) {
  tm result{};
  // tm counts years from 1900 and months from 0: 2024 becomes 124 and January becomes 0.
  result.tm_year = WrapSub(fields.value[0], 1900);
  result.tm_mon = WrapSub(fields.value[1], 1);
  result.tm_mday = fields.value[2];
  result.tm_hour = fields.value[3];
  result.tm_min = fields.value[4];
  result.tm_sec = fields.value[5];
  // Zero tells _mktime64 to read the fields as standard time, even on a date when daylight saving
  // applies.
  result.tm_isdst = 0;
  return result;
}

// substr throws when iPos lies beyond the end, so callers check the length first; a width that
// runs past the end is merely cut.
std::string Piece(std::string_view text, size_t iPos, size_t iWidth) {
  return std::string(text.substr(iPos, iWidth));
}

}  // namespace

// Recognises a text by its exact length and a few marker characters; the digits are not checked.
// The codes are not the iType numbers of Time2String: a text with fraction and offset is 3 here
// but 5 there. On -1 strZone keeps its old value.
int GetTimeType(std::string strTime, std::string& strZone) {
  const std::string_view text = CText(strTime);
  const size_t n = text.size();
  // The length test comes first so that the index behind it is in bounds; the tests below rely on
  // the same order.
  if (n == 15 && text[8] == 'T') {
    strZone = GetTimeZone();
    return 1;
  }
  if (n == 16 && text[8] == 'T' && text[15] == 'Z') {
    strZone = "+00:00";
    return 2;
  }
  const bool bExtended = n >= 20 && text[4] == '-' && text[10] == 'T' && text[13] == ':';
  // 29 is 19 for date and time, 4 for ".123" and 6 for "+08:00", which puts the sign at 23.
  // Without the fraction the sign moves to 19 and the length to 25.
  if (bExtended && n == 29 && text[19] == '.' && IsSign(text[23])) {
    strZone = Piece(text, 23, kOffsetLength);
    return 3;
  }
  if (bExtended && n == 25 && IsSign(text[19])) {
    strZone = Piece(text, 19, kOffsetLength);
    return 4;
  }
  return -1;
}

// Stores the numbers as written, so tm_year is the full year and tm_mon starts at 1, unlike the tm
// from ToBrokenDown. An empty or too short text changes nothing, and a part the text lacks leaves
// its output alone, so callers set iMillisecond and strZone beforehand.
void StringToTime(std::string strTime, tm& tmTime, int& iMillisecond, std::string& strZone) {
  const std::string_view text = CText(strTime);
  if (text.empty()) return;
  const bool bExtended = At(text, 4, '-');
  // Anything without "-" at character 4 is read as basic; the "T" is not required here as it is in
  // PositionalShape.
  const CShape& shape = bExtended ? kExtended : kBasic;
  const bool bFraction = bExtended && text.find('.') != std::string_view::npos;
  if (text.size() < (bFraction ? kFractionEnd : shape.iMinLength)) return;
  const CFields fields = ReadFields(text, shape);
  tmTime.tm_year = fields.value[0];
  tmTime.tm_mon = fields.value[1];
  tmTime.tm_mday = fields.value[2];
  tmTime.tm_hour = fields.value[3];
  tmTime.tm_min = fields.value[4];
  tmTime.tm_sec = fields.value[5];
  if (!bExtended) return;
  if (!bFraction) {
    if (text.size() == 25 && IsSign(text[19])) strZone = Piece(text, 19, kOffsetLength);
    return;
  }
  iMillisecond = ReadDecimalAt(text, kFractionPos, kFractionEnd - kFractionPos);
  if (text.size() == 29 && IsSign(text[23])) strZone = Piece(text, 23, kOffsetLength);
}

// Gives milliseconds since the epoch, reading the fields as local standard time; a trailing zone
// is not consulted. An unknown shape or a cut fraction gives 0, a date _mktime64 rejects gives -1.
__int64 String2Time(std::string strTime) {
  const std::string_view text = CText(strTime);
  const CShape* pShape = PositionalShape(text);
  if (pShape == nullptr) return 0;
  int iMillisecond = 0;
  if (pShape == &kExtended && text.find('.') != std::string_view::npos) {
    if (text.size() < kFractionEnd) return 0;
    iMillisecond = ReadDecimalAt(text, kFractionPos, kFractionEnd - kFractionPos);
  }
  tm fields = ToBrokenDown(ReadFields(text, *pShape));
  const __int64 tSeconds = _mktime64(&fields);
  // Passed on before scaling, since -1 * 1000 plus the milliseconds would no longer be
  // recognisable as the failure value.
  if (tSeconds == -1) return -1;
  return tSeconds * 1000 + iMillisecond;
}

std::string Time2String(__int64 iMilliseconds, int iType, std::string strZone) {
  const __int64 tSeconds = iMilliseconds / 1000;
  const int iRemainder = static_cast<int>(iMilliseconds % 1000);
  const tm* pLocal = _localtime64(&tSeconds);
  if (pLocal == nullptr) return std::string();
  // Copied at once because the C library's result sits in a buffer that later time calls
  // overwrite.
  const tm local = *pLocal;
  const int iYear = local.tm_year + 1900;
  const int iMonth = local.tm_mon + 1;
  const int iHour = local.tm_hour % 24;
  char buffer[40] = {};
  switch (iType) {
    case 1:
      TILO_Sprintf_s(buffer, sizeof(buffer), "%04d%02d%02dT%02d%02d%02d", iYear, iMonth,
                     local.tm_mday, iHour, local.tm_min, local.tm_sec);
      return buffer;
    case 2:
      TILO_Sprintf_s(buffer, sizeof(buffer), "%04d%02d%02dT%02d%02d%02dZ", iYear, iMonth,
                     local.tm_mday, iHour, local.tm_min, local.tm_sec);
      return buffer;
    case 3:
      TILO_Sprintf_s(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", iYear, iMonth,
                     local.tm_mday, iHour, local.tm_min, local.tm_sec);
      return buffer;
    case 4:
    case 5:
      TILO_Sprintf_s(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", iYear, iMonth,
                     local.tm_mday, iHour, local.tm_min, local.tm_sec, iRemainder);
      // The zone is joined outside the buffer, so its length cannot overflow it. It is only
      // appended; the time is not shifted to match it.
      return iType == 4 ? std::string(buffer) : std::string(buffer) + strZone;
    default:
      return std::string();
  }
}

// Moves characters from one layout to another without turning them into numbers, so leading zeros
// survive and no zone is converted. An unknown length or iType returns the input unchanged.
std::string String2String(std::string strTime, int iType, std::string strZone) {
  const std::string_view text = CText(strTime);
  const size_t n = text.size();
  const CShape* pShape = nullptr;
  std::string strMillisecond = "000";
  if (!At(text, 4, '-') && (n == 15 || n == 16)) {
    pShape = &kBasic;
  } else if (n == 29 || n == 23) {
    pShape = &kExtended;
    // Lengths 23 and 29 differ only by the offset, so the fraction stands at the same place. The
    // text's own offset is dropped; type 5 writes strZone instead.
    strMillisecond = Piece(text, kFractionPos, kFractionEnd - kFractionPos);
  } else if (n == 19) {
    pShape = &kExtended;
  } else {
    return strTime;
  }
  std::string f[6];
  for (int i = 0; i < 6; ++i) f[i] = Piece(text, pShape->pos[i], pShape->width[i]);
  switch (iType) {
    case 1:
      return f[0] + f[1] + f[2] + "T" + f[3] + f[4] + f[5];
    case 2:
      return f[0] + f[1] + f[2] + "T" + f[3] + f[4] + f[5] + "Z";
    case 3:
      return f[0] + "-" + f[1] + "-" + f[2] + "T" + f[3] + ":" + f[4] + ":" + f[5];
    case 4:
      return f[0] + "-" + f[1] + "-" + f[2] + "T" + f[3] + ":" + f[4] + ":" + f[5] + "." +
             strMillisecond;
    case 5:
      return f[0] + "-" + f[1] + "-" + f[2] + "T" + f[3] + ":" + f[4] + ":" + f[5] + "." +
             strMillisecond + strZone;
    default:
      return strTime;
  }
}

// Applies the text's own offset and drops the milliseconds: "2024-01-31T10:15:30.123+08:00" gives
// "2024-01-31T02:15:30Z". Each failure, and a text without ".", returns the input unchanged.
std::string String2UTC(std::string strTime) {
  BASE_LOG_LINE(3, "PlayControlInfo", "Base::TimeUtil::String2UTC", 885,
                "[strTime=%s] String2UTC is called.", strTime.c_str());
  const std::string_view text = CText(strTime);
  const size_t iDot = text.find('.');
  if (iDot == std::string_view::npos) return strTime;
  const CShape* pShape = PositionalShape(text);
  if (pShape == nullptr) return strTime;
  tm fields = ToBrokenDown(ReadFields(text, *pShape));
  // Reads the fields as if they were UTC, which keeps the machine's zone out; the offset is taken
  // off afterwards.
  __int64 tUtc = _mkgmtime64(&fields);
  if (tUtc == -1) return strTime;
  // The sign stands four places after the "."; its end of text means no offset.
  const size_t iSign = iDot + 4;
  if (iSign < text.size() && IsSign(text[iSign])) {
    if (text.size() < 29) return strTime;
    const int iOffset =
        WrapAdd(WrapMul(ReadDecimalAt(text, 24, 2), 3600), WrapMul(ReadDecimalAt(text, 27, 2), 60));
    // "+" means the written clock is ahead of UTC, so its offset is subtracted: +08:00 takes off 8
    // * 3600 = 28800 seconds.
    tUtc += text[iSign] == '+' ? -static_cast<__int64>(iOffset) : iOffset;
  }
  const tm* pUtc = _gmtime64(&tUtc);
  if (pUtc == nullptr) return strTime;
  char buffer[40] = {};
  TILO_Sprintf_s(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02dZ", pUtc->tm_year + 1900,
                 pUtc->tm_mon + 1, pUtc->tm_mday, pUtc->tm_hour % 24, pUtc->tm_min, pUtc->tm_sec);
  return buffer;
}

}  // namespace Base::TimeUtil

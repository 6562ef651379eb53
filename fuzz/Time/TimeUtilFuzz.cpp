// fuzz-seconds: 30
// The time text readers on arbitrary texts and on their truncations to every length a reader
// recognises: no read past the end, no overflow trap, and the ISO scanner agrees with sscanf.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Base/Log.h"
#include "Base/TimeUtil.h"
#include "platform/CrtTime.h"
#include "tests/Time/ScanComparison.h"

namespace {

void DiscardLine(int, const char*, const char*, void*) {}

// The last pattern caps each field at two digits, so "123:4" reads 12 and then stops, because "3"
// is not the colon.
const char* const kPatterns[] = {"%d-%d-%dT%d:%d:%d.%d+%d:%d", "%d-%d-%dT%d:%d:%d-%d:%d",
                                 "%d-%d-%d %d:%d:%d", "%02d:%02d:%02d"};

void CheckScanner(const std::string& text) {
  for (const char* pszPattern : kPatterns) {
    if (!(testsupport::OurScan(text, pszPattern) == testsupport::ReferenceScan(text, pszPattern))) {
      std::abort();
    }
  }
}

// Results are dropped: a failure shows only as a crash or a sanitizer trap. The output variables
// are shared, so later calls start from what earlier ones left in them.
void RunReaders(const std::string& text) {
  using namespace Base::TimeUtil;
  std::string strZone;
  tm fields{};
  int iMillisecond = 0;
  int iHour = 0;
  int iMinute = 0;
  GetTimeType(text, strZone);
  StringToTime(text, fields, iMillisecond, strZone);
  String2Time(text);
  String2UTC(text);
  for (int iType = 0; iType <= 5; ++iType) String2String(text, iType, "+08:00");
  ISOGetTmTimeZone(iHour, iMinute, fields, iMillisecond, text);
  ISOTimeToTimeT(text);
  StrDatetime2TimeT(text);
  StrTime2TimeT(text);
  StrUTCDatetime2TimeT(text);
  LocalTime2TimeT(text, 19800);
  ISODatetime2TimeT(text);
  ISODatetime2TimeTEx(text);
  UTCToTimezoneTimestamp(1000, text);
  TimeTtoDeviceISOTime(text, 86400000, 0);
  TimeTtoDeviceISOTime(text, 86400000, 1);
  LocalTime2TimeStrISO(text, -19800);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The zone is fixed so an input behaves alike on every host; _tzset must come after setenv,
  // since it is what rereads TZ.
  setenv("TZ", "Asia/Kolkata", 1);
  _tzset();
  kolog::SetSink(&DiscardLine, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  // Built from pointer and size, so embedded NULs stay in the text.
  const std::string text(reinterpret_cast<const char*>(pData), iSize);
  RunReaders(text);
  CheckScanner(text);
  // A 20-byte text runs whole, then cut to 9, 15, 16 and 19; the strict comparison avoids
  // repeating the full length.
  for (const size_t iLength : {9, 15, 16, 19, 20, 23, 24, 25, 29}) {
    if (iLength < text.size()) RunReaders(text.substr(0, iLength));
  }
  return 0;
}

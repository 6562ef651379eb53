// basetool time: conversions between epoch seconds, the fixed formats and the ISO layouts, in
// the process's zone or one given with --tz.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/TimeUtil.h"
#include "platform/Console.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"

namespace basetool {

namespace {

const char kUsage[] =
    "usage: basetool time [--tz ZONE] now\n"
    "       basetool time [--tz ZONE] epoch SECONDS\n"
    "       basetool time [--tz ZONE] parse TEXT\n"
    "       basetool time layout CODE TEXT [ZONE_TEXT]\n"
    "\n"
    "now, epoch: print the moment in every form the library writes.\n"
    "parse: read a date-time text (\"YYYY-MM-DD hh:mm:ss\" local, \"...T...Z\" UTC, ISO 8601\n"
    "       basic or extended with an offset) and print its epoch seconds and milliseconds.\n"
    "layout: move an ISO text's fields into layout CODE: 1 basic, 2 basic with Z,\n"
    "       3 extended, 4 extended with milliseconds, 5 as 4 with ZONE_TEXT appended.\n"
    "--tz ZONE: a zone name such as Asia/Shanghai (the TZ variable's syntax).\n";

bool ParseInt64(const std::string& s, long long* pValue) {
  if (s.empty()) return false;
  char* pEnd = nullptr;
  *pValue = std::strtoll(s.c_str(), &pEnd, 10);
  return *pEnd == '\0';
}

void PrintForms(__int64 iMs) {
  using namespace Base::TimeUtil;
  const __int64 t = iMs / 1000;
  const std::string zone = GetTimeZone();
  std::printf("epoch seconds      %lld\n", static_cast<long long>(t));
  std::printf("epoch ms           %lld\n", static_cast<long long>(iMs));
  std::printf("zone               %s\n", zone.c_str());
  std::printf("local              %s\n", TimeT2StrDatetime(t).c_str());
  std::printf("local short        %s\n", TimeT2StrShortDatetime(t).c_str());
  std::printf("UTC                %s\n", TimeT2StrUTCDatetime(t).c_str());
  std::printf("UTC timestamp      %s\n", TimeT2StrUTCTimeStamp(t).c_str());
  std::printf("ISO local          %s\n", TimeT2LocalTimeStrISO(t).c_str());
  for (int iCode = 1; iCode <= 5; ++iCode) {
    std::printf("layout %d           %s\n", iCode, Time2String(iMs, iCode, zone).c_str());
  }
}

// Milliseconds of a text, -1 when it is not a date-time the library reads.
__int64 ParseText(const std::string& text) {
  using namespace Base::TimeUtil;
  std::string zone;
  const int iType = GetTimeType(text, zone);
  if (iType == 3 || iType == 4) return ISOTimeToTimeT(text);
  if (iType == 1) return String2Time(text);
  // A basic text with "Z" names UTC: read it as the extended UTC text of the same fields.
  if (iType == 2) return ISOTimeToTimeT(String2String(text, 3, "") + "Z");
  if (text.size() >= 20 && text[10] == 'T' && text.back() == 'Z') {
    return ISOTimeToTimeT(text);
  }
  if (text.size() == 19 && text[10] == ' ') {
    const __int64 t = StrDatetime2TimeT(text);
    return t < 0 ? -1 : t * 1000;
  }
  return -1;
}

int TimeMain(const std::vector<std::string>& argsIn) {
  if (WantsHelp(argsIn)) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  std::vector<std::string> args = argsIn;
  if (args.size() >= 2 && args[0] == "--tz") {
    Base::platform::SetEnvironmentValue("TZ", args[1]);
    _tzset();
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return UsageError("time", "missing subcommand");
  const std::string& sub = args[0];
  if (sub == "now" && args.size() == 1) {
    PrintForms(TILO_TimeNow() / 1000);
    return kExitOk;
  }
  if (sub == "epoch" && args.size() == 2) {
    long long t = 0;
    if (!ParseInt64(args[1], &t) || t < 0) {
      return UsageError("time", "epoch takes non-negative whole seconds");
    }
    PrintForms(static_cast<__int64>(t) * 1000);
    return kExitOk;
  }
  if (sub == "parse" && args.size() == 2) {
    const __int64 iMs = ParseText(args[1]);
    if (iMs < 0) {
      std::fprintf(stderr, "basetool time: '%s' is not a date-time text the library reads\n",
                   args[1].c_str());
      return kExitBadInput;
    }
    PrintForms(iMs);
    return kExitOk;
  }
  if (sub == "layout" && (args.size() == 3 || args.size() == 4)) {
    long long iCode = 0;
    if (!ParseInt64(args[1], &iCode) || iCode < 1 || iCode > 5) {
      return UsageError("time", "layout CODE is 1 to 5");
    }
    const std::string& text = args[2];
    const bool bBasic = (text.size() == 15 || text.size() == 16) && text[4] != '-';
    const bool bExtended = text.size() == 19 || text.size() == 23 || text.size() == 29;
    if (!bBasic && !bExtended) {
      std::fprintf(stderr, "basetool time: '%s' has no ISO layout the library reads\n",
                   text.c_str());
      return kExitBadInput;
    }
    std::printf("%s\n", Base::TimeUtil::String2String(text, static_cast<int>(iCode),
                                                      args.size() == 4 ? args[3] : "")
                            .c_str());
    return kExitOk;
  }
  return UsageError("time", "unknown subcommand or wrong arguments");
}

}  // namespace

}  // namespace basetool

BASETOOL_COMMAND(Time, "time", "convert between epoch, fixed formats and ISO layouts",
                 &basetool::TimeMain);

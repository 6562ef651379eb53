// basetool time: conversions between epoch seconds, the fixed formats and the ISO layouts, in
// the process's zone or one given with --tz.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/TimeUtil.h"
#include "platform/Console.h"
#include "platform/CrtTime.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/TimeZoneName.h"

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
    "--tz ZONE: the zone to convert in, as the C runtime reads the TZ variable. A fixed rule\n"
    "       in the POSIX syntax, a name and the offset west of UTC (CST-8, UTC0,\n"
    "       <+0330>-3:30), works on every system. A zone of the system's zone database\n"
    "       (Asia/Shanghai, :Asia/Tokyo) and a rule with daylight time\n"
    "       (EST5EDT,M3.2.0,M11.1.0) work where the C runtime reads them, as on Linux; where it\n"
    "       cannot, as on Windows, they are refused (exit code 2) instead of being read as\n"
    "       another zone, and so is an unknown zone everywhere.\n"
    "\n"
    "The time functions represent 1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z; moments\n"
    "outside, and texts with a field out of range (month 13, 25 o'clock, 30 February), are\n"
    "refused with exit code 2.\n";

const char kRange[] = "1970-01-01T00:00:00Z to 3000-12-31T23:59:59Z";

bool ParseInt64(const std::string& s, long long* pValue) {
  if (s.empty()) return false;
  char* pEnd = nullptr;
  errno = 0;
  *pValue = std::strtoll(s.c_str(), &pEnd, 10);
  return *pEnd == '\0' && errno == 0;
}

// Whether the time functions represent the moment (a UTC and a local breakdown exist).
bool IsRepresentable(__int64 t) {
  tm fields{};
  return t >= 0 && _gmtime64_s(&fields, &t) == 0 && _localtime64_s(&fields, &t) == 0;
}

// Whether local time at t is daylight (summer) time.
bool IsDaylight(__int64 t) {
  tm fields{};
  return _localtime64_s(&fields, &t) == 0 && fields.tm_isdst > 0;
}

void PrintForms(__int64 iMs) {
  using namespace Base::TimeUtil;
  const __int64 t = iMs / 1000;
  const std::string iso = TimeT2LocalTimeStrISO(t);
  // GetTimeZone tells this moment's offset; the forms below are of the moment t, whose offset
  // the ISO text carries.
  const std::string zoneNow = GetTimeZone();
  const std::string zone = iso.size() >= 6 ? iso.substr(iso.size() - 6) : zoneNow;
  std::printf("epoch seconds      %lld\n", static_cast<long long>(t));
  std::printf("epoch ms           %lld\n", static_cast<long long>(iMs));
  std::printf("zone               %s\n", zone.c_str());
  std::printf("zone now           %s (GetTimeZone: the offset at this moment)\n", zoneNow.c_str());
  std::printf("local              %s\n", TimeT2StrDatetime(t).c_str());
  std::printf("local short        %s\n", TimeT2StrShortDatetime(t).c_str());
  std::printf("UTC                %s\n", TimeT2StrUTCDatetime(t).c_str());
  std::printf("UTC timestamp      %s\n", TimeT2StrUTCTimeStamp(t).c_str());
  std::printf("ISO local          %s\n", iso.c_str());
  for (int iCode = 1; iCode <= 5; ++iCode) {
    std::printf("layout %d           %s%s\n", iCode, Time2String(iMs, iCode, zone).c_str(),
                iCode == 2 ? "  (local fields: the library's \"Z\" does not make them UTC)" : "");
  }
  if (IsDaylight(t)) {
    std::printf(
        "note               daylight time: the library reads local fields (\"local\", layouts "
        "1 to 4) as standard time, one hour later than this moment\n");
  }
}

// Why the fraction of an extended text would not be read as written, empty when it would: the
// library reads the digits after "." as a whole number of milliseconds and no comma fraction.
std::string FractionProblem(const std::string& text) {
  if (text.size() > 19 && text[19] == ',') {
    return "the library reads no comma fraction (it would drop it); write milliseconds after "
           "\".\"";
  }
  if (text.size() <= 19 || text[19] != '.') return std::string();
  const size_t iEnd = text.find_first_not_of("0123456789", 20);
  const size_t iDigits = (iEnd == std::string::npos ? text.size() : iEnd) - 20;
  if (iDigits > 3) {
    return "the fraction has " + std::to_string(iDigits) +
           " digits; the library reads the digits after \".\" as whole milliseconds (0..999)";
  }
  return std::string();
}

enum class EShape { kNone, kLocal, kBasicLocal, kBasicUtc, kExtended };

// The shape of a date-time text among those parse reads.
EShape ShapeOf(const std::string& text) {
  std::string zone;
  switch (Base::TimeUtil::GetTimeType(text, zone)) {
    case 1:
      return EShape::kBasicLocal;
    case 2:
      return EShape::kBasicUtc;
    case 3:
    case 4:
      return EShape::kExtended;
    default:
      break;
  }
  if (text.size() >= 20 && text[10] == 'T' && text.back() == 'Z') return EShape::kExtended;
  if (text.size() == 19 && text[10] == ' ') return EShape::kLocal;
  return EShape::kNone;
}

int DaysInMonth(int iYear, int iMonth) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bLeap = (iYear % 4 == 0 && iYear % 100 != 0) || iYear % 400 == 0;
  return iMonth == 2 && bLeap ? 29 : kDays[iMonth - 1];
}

// The first field of the text that lies outside its range ("month 13"), empty when none does.
// The fields are read as the library reads them.
std::string FieldOutOfRange(const std::string& text, EShape eShape) {
  tm fields{};
  int iMillisecond = 0;
  int iOffsetHours = 0;
  int iOffsetMinutes = 0;
  if (eShape == EShape::kBasicLocal || eShape == EShape::kBasicUtc) {
    std::string zone;
    Base::TimeUtil::StringToTime(text, fields, iMillisecond, zone);
  } else {
    std::string extended = text;
    extended[10] = 'T';
    Base::TimeUtil::ISOGetTmTimeZone(iOffsetHours, iOffsetMinutes, fields, iMillisecond, extended);
  }
  struct CField {
    const char* pszName;
    int iValue, iLow, iHigh;
  };
  const bool bMonth = fields.tm_mon >= 1 && fields.tm_mon <= 12;
  const CField kFields[] = {
      {"month", fields.tm_mon, 1, 12},
      {"day", fields.tm_mday, 1, bMonth ? DaysInMonth(fields.tm_year, fields.tm_mon) : 31},
      {"hour", fields.tm_hour, 0, 23},
      {"minute", fields.tm_min, 0, 59},
      {"second", fields.tm_sec, 0, 59},
      {"millisecond", iMillisecond, 0, 999},
      {"offset hours", iOffsetHours < 0 ? -iOffsetHours : iOffsetHours, 0, 23},
      {"offset minutes", iOffsetMinutes < 0 ? -iOffsetMinutes : iOffsetMinutes, 0, 59},
  };
  for (const CField& f : kFields) {
    if (f.iValue < f.iLow || f.iValue > f.iHigh) {
      return std::string(f.pszName) + " " + std::to_string(f.iValue) + " is outside " +
             std::to_string(f.iLow) + ".." + std::to_string(f.iHigh);
    }
  }
  return std::string();
}

// Milliseconds of a text of a known shape; -1 when the moment is not representable.
__int64 ParseText(const std::string& text, EShape eShape) {
  using namespace Base::TimeUtil;
  switch (eShape) {
    case EShape::kBasicLocal:
      return String2Time(text);
    case EShape::kBasicUtc:
      // A basic text with "Z" names UTC: read it as the extended UTC text of the same fields.
      return ISOTimeToTimeT(String2String(text, 3, "") + "Z");
    case EShape::kExtended:
      return ISOTimeToTimeT(text);
    case EShape::kLocal: {
      const __int64 t = StrDatetime2TimeT(text);
      return t < 0 ? -1 : t * 1000;
    }
    case EShape::kNone:
      break;
  }
  return -1;
}

int Parse(const std::string& text) {
  const EShape eShape = ShapeOf(text);
  if (eShape == EShape::kNone) {
    std::fprintf(stderr, "basetool time: '%s' is not a date-time text the library reads\n",
                 text.c_str());
    return kExitBadInput;
  }
  std::string problem = eShape == EShape::kExtended ? FractionProblem(text) : std::string();
  if (problem.empty()) problem = FieldOutOfRange(text, eShape);
  if (!problem.empty()) {
    std::fprintf(stderr, "basetool time: '%s': %s\n", text.c_str(), problem.c_str());
    return kExitBadInput;
  }
  const __int64 iMs = ParseText(text, eShape);
  if (iMs < 0 || !IsRepresentable(iMs / 1000)) {
    std::fprintf(stderr,
                 "basetool time: '%s' lies outside %s, which the time functions represent\n",
                 text.c_str(), kRange);
    return kExitBadInput;
  }
  PrintForms(iMs);
  return kExitOk;
}

int Epoch(const std::string& seconds) {
  if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos) {
    return UsageError("time", "epoch takes non-negative whole seconds");
  }
  long long t = 0;
  if (!ParseInt64(seconds, &t) || !IsRepresentable(t)) {
    std::fprintf(stderr,
                 "basetool time: %s seconds lies outside %s (0 to 32535215999), which the time "
                 "functions represent\n",
                 seconds.c_str(), kRange);
    return kExitBadInput;
  }
  PrintForms(static_cast<__int64>(t) * 1000);
  return kExitOk;
}

// Makes the C runtime convert in zone from now on; 0, or the exit code after saying why the
// zone cannot be used.
int UseZone(const std::string& zone) {
  const std::string tz = TimeZoneForRuntime(zone);
  if (!tz.empty()) {
    Base::platform::SetEnvironmentValue("TZ", tz);
    _tzset();
    return kExitOk;
  }
  const bool bPosix = Base::platform::CrtReadsPosixTimeZones();
  if (KindOfTimeZone(zone) == EZoneKind::kUnknown) {
    std::fprintf(stderr, "basetool time: unknown zone '%s' (%s)\n", zone.c_str(),
                 bPosix ? "a name such as Asia/Shanghai from the zone database, or a rule such "
                          "as CST-8"
                        : "a rule such as CST-8 or UTC0; the C runtime here reads no zone names");
    return kExitBadInput;
  }
  std::fprintf(stderr,
               "basetool time: zone '%s' cannot be used here: the C runtime of this system reads "
               "only a fixed rule such as CST-8 or UTC0 (a name and the offset west of UTC), "
               "neither zone names nor daylight time, and would convert in another zone\n",
               zone.c_str());
  return kExitBadInput;
}

int TimeMain(const std::vector<std::string>& argsIn) {
  if (WantsHelp(argsIn)) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  std::vector<std::string> args = argsIn;
  if (args.size() >= 2 && args[0] == "--tz") {
    const int iResult = UseZone(args[1]);
    if (iResult != kExitOk) return iResult;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return UsageError("time", "missing subcommand");
  const std::string& sub = args[0];
  if (sub == "now" && args.size() == 1) {
    PrintForms(TILO_TimeNow() / 1000);
    return kExitOk;
  }
  if (sub == "epoch" && args.size() == 2) return Epoch(args[1]);
  if (sub == "parse" && args.size() == 2) return Parse(args[1]);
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

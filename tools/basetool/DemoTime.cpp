// The demo's time step: the current moment through the conversions.
#include <cstdio>
#include <ctime>
#include <string>

#include "Base/TimeUtil.h"
#include "platform/tilo.h"
#include "tools/basetool/Demo.h"

namespace basetool {

bool DemoTime() {
  using namespace Base::TimeUtil;
  std::printf(
      "\n[5] time functions on the current moment (tools/basetool/DemoTime.cpp)\n"
      "  calls: TimeUtil::TimeT2StrDatetime, TimeT2StrUTCDatetime, TimeT2LocalTimeStrISO,\n"
      "  GetTimeZone, Time2String, ISOTimeToTimeT, String2UTC\n");
  const __int64 iMs = TILO_TimeNow() / 1000;
  const __int64 t = iMs / 1000;
  const std::string local = TimeT2StrDatetime(t);
  const std::string utc = TimeT2StrUTCDatetime(t);
  const std::string iso = TimeT2LocalTimeStrISO(t);
  const std::string zone = GetTimeZone();
  std::printf("  epoch %lld, zone %s (GetTimeZone: the offset at this moment)\n",
              static_cast<long long>(t), zone.c_str());
  std::printf("  local %s, UTC %s, ISO %s\n", local.c_str(), utc.c_str(), iso.c_str());
  for (int iCode = 1; iCode <= 5; ++iCode) {
    std::printf("  layout %d: %s%s\n", iCode, Time2String(iMs, iCode, zone).c_str(),
                iCode == 2 ? "  (local fields: the library's \"Z\" does not make them UTC)" : "");
  }
  const __int64 iBack = ISOTimeToTimeT(iso);
  const std::string utcText = String2UTC(Time2String(iMs, 5, zone));
  std::printf("  ISO text read back: %lld ms; as UTC text: %s\n", static_cast<long long>(iBack),
              utcText.c_str());
  return iBack == t * 1000 && StrDatetime2TimeT(local) != -1 && utcText == utc;
}

}  // namespace basetool

#include "tools/basetool/TimeZoneName.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/CrtTime.h"

namespace basetool {

namespace {

// A compiled zone file starts with this magic.
bool IsZoneFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof(magic)) && std::string(magic, sizeof(magic)) == "TZif";
}

bool InDatabase(std::string name) {
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name.empty()) return false;
  if (name[0] == '/') return IsZoneFile(name);
  if (name.find("..") != std::string::npos) return false;
  const char* pszDir = std::getenv("TZDIR");
  const std::string dir = pszDir != nullptr && *pszDir != '\0' ? pszDir : "/usr/share/zoneinfo";
  return IsZoneFile(dir + "/" + name);
}

// A cursor over a POSIX TZ rule; each Read... consumes what it accepts.
class CRuleReader {
 public:
  explicit CRuleReader(const std::string& text) : m_text(text) {}
  bool AtEnd() const { return m_iPos == m_text.size(); }
  bool Take(char c) {
    if (AtEnd() || m_text[m_iPos] != c) return false;
    ++m_iPos;
    return true;
  }
  bool Peek(char c) const { return !AtEnd() && m_text[m_iPos] == c; }
  size_t Position() const { return m_iPos; }

  // Three or more letters, or <...> with letters, digits, "+" and "-".
  bool ReadName() {
    size_t n = 0;
    if (Take('<')) {
      while (!AtEnd() && (std::isalnum(Byte()) || Peek('+') || Peek('-'))) Advance(n);
      return n >= 3 && Take('>');
    }
    while (!AtEnd() && std::isalpha(Byte())) Advance(n);
    return n >= 3;
  }
  // [+-]hh[:mm[:ss]] with hours up to iMaxHours.
  bool ReadOffset(int iMaxHours) {
    if (!Take('+')) Take('-');
    if (!ReadNumber(0, iMaxHours)) return false;
    for (int i = 0; i < 2 && Take(':'); ++i) {
      if (!ReadNumber(0, 59)) return false;
    }
    return true;
  }
  // Jn, n or Mm.w.d, then an optional /time.
  bool ReadDate() {
    bool bOk = false;
    if (Take('J')) {
      bOk = ReadNumber(1, 365);
    } else if (Take('M')) {
      bOk = ReadNumber(1, 12) && Take('.') && ReadNumber(1, 5) && Take('.') && ReadNumber(0, 6);
    } else {
      bOk = ReadNumber(0, 365);
    }
    return bOk && (!Take('/') || ReadOffset(167));
  }

 private:
  unsigned char Byte() const { return static_cast<unsigned char>(m_text[m_iPos]); }
  void Advance(size_t& n) {
    ++m_iPos;
    ++n;
  }
  bool ReadNumber(int iLow, int iHigh) {
    size_t n = 0;
    long iValue = 0;
    while (!AtEnd() && std::isdigit(Byte()) && n < 3) {
      iValue = iValue * 10 + (m_text[m_iPos] - '0');
      Advance(n);
    }
    return n > 0 && iValue >= iLow && iValue <= iHigh;
  }

  const std::string& m_text;
  size_t m_iPos = 0;
};

// Reads a POSIX rule; *pbDaylight tells whether it has a daylight part, *piOffsetAt where the
// standard offset starts (the rest of a fixed rule).
bool ReadPosixRule(const std::string& zone, bool* pbDaylight, size_t* piOffsetAt) {
  CRuleReader r(zone);
  if (!r.ReadName()) return false;
  *piOffsetAt = r.Position();
  if (!r.ReadOffset(24)) return false;
  *pbDaylight = !r.AtEnd();
  if (r.AtEnd()) return true;
  if (!r.ReadName()) return false;
  if (!r.AtEnd() && !r.Peek(',') && !r.ReadOffset(24)) return false;
  if (r.AtEnd()) return true;
  return r.Take(',') && r.ReadDate() && r.Take(',') && r.ReadDate() && r.AtEnd();
}

bool IsThreeLetters(const std::string& name) {
  if (name.size() != 3) return false;
  for (char c : name) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The Windows runtime takes exactly three characters as the name and reads the offset after
// them: a longer or quoted name would be read as part of the offset. The name itself only
// labels the zone (nothing here prints it), so any other name becomes "STD".
std::string AsThreeLetterRule(const std::string& zone, size_t iOffsetAt) {
  const std::string name = zone.substr(0, iOffsetAt);
  return (IsThreeLetters(name) ? name : std::string("STD")) + zone.substr(iOffsetAt);
}

}  // namespace

EZoneKind KindOfTimeZone(const std::string& zone) {
  bool bDaylight = false;
  size_t iOffsetAt = 0;
  if (ReadPosixRule(zone, &bDaylight, &iOffsetAt)) {
    return bDaylight ? EZoneKind::kDaylightRule : EZoneKind::kFixedRule;
  }
  return InDatabase(zone) ? EZoneKind::kDatabaseZone : EZoneKind::kUnknown;
}

std::string TimeZoneForRuntime(const std::string& zone) {
  const EZoneKind eKind = KindOfTimeZone(zone);
  if (eKind == EZoneKind::kUnknown) return std::string();
  if (Base::platform::CrtReadsPosixTimeZones()) return zone;
  if (eKind != EZoneKind::kFixedRule) return std::string();
  bool bDaylight = false;
  size_t iOffsetAt = 0;
  ReadPosixRule(zone, &bDaylight, &iOffsetAt);
  return AsThreeLetterRule(zone, iOffsetAt);
}

}  // namespace basetool

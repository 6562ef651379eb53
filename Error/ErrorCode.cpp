/*
 * Builds, copies and moves an error record that holds three integer codes, three texts and a
 * string map. The sub-system number and the cascading text have no fields of their own: they are
 * map entries under two fixed keys, which the constructors fill and the accessors read or replace.
 * The number is therefore turned into text on every write and parsed again on every read.
 */
#include <locale>
#include <sstream>
#include <utility>

#include "Base/Error.h"

namespace Base {

namespace {

const char kSubSystemKey[] = "sub_system";
const char kCascadingKey[] = "cascading_error_info";

// The sub-system text is decimal whatever global locale the host installed.
std::string DecimalText(int iValue) {
  std::ostringstream stream;
  // A grouping locale could write 1234 as "1,234", which GetSubSystemErrorCode() would read back
  // as 1.
  stream.imbue(std::locale::classic());
  stream << iValue;
  return stream.str();
}

}  // namespace

Error::ErrorCode::ErrorCode() : ErrorCode(0, 0, 0, std::string()) {}

Error::ErrorCode::ErrorCode(int iCode1, int iCode2) : ErrorCode(0, iCode1, iCode2, std::string()) {}

// With three integers the sub-system comes first: (7, 1, 2) means sub-system 7 and codes 1 and 2,
// whereas (1, 2) leaves the sub-system 0.
Error::ErrorCode::ErrorCode(int iSubSystem, int iCode1, int iCode2)
    : ErrorCode(iSubSystem, iCode1, iCode2, std::string()) {}

Error::ErrorCode::ErrorCode(int iCode1, int iCode2, const std::string& strCascading)
    : ErrorCode(0, iCode1, iCode2, strCascading) {}

Error::ErrorCode::ErrorCode(int iSubSystem, int iCode1, int iCode2, const std::string& strCascading)
    : m_iCode1(iCode1), m_iCode2(iCode2), m_iCode3(0) {
  m_mapExtInfo[kSubSystemKey] = DecimalText(iSubSystem);
  m_mapExtInfo[kCascadingKey] = strCascading;
}

Error::ErrorCode::ErrorCode(const ErrorCode& other) = default;

// The source keeps its integer codes, but its texts and map are left valid with unspecified
// content.
Error::ErrorCode::ErrorCode(ErrorCode&& other)
    : m_iCode1(other.m_iCode1),
      m_iCode2(other.m_iCode2),
      m_iCode3(other.m_iCode3),
      m_strText1(std::move(other.m_strText1)),
      m_mapExtInfo(std::move(other.m_mapExtInfo)),
      m_strText2(std::move(other.m_strText2)),
      m_strText3(std::move(other.m_strText3)) {}

Error::ErrorCode& Error::ErrorCode::operator=(const ErrorCode& other) = default;

Error::ErrorCode& Error::ErrorCode::operator=(ErrorCode&& other) {
  m_iCode1 = other.m_iCode1;
  m_iCode2 = other.m_iCode2;
  m_iCode3 = other.m_iCode3;
  m_strText1 = std::move(other.m_strText1);
  m_mapExtInfo = std::move(other.m_mapExtInfo);
  m_strText2 = std::move(other.m_strText2);
  m_strText3 = std::move(other.m_strText3);
  return *this;
}

Error::ErrorCode::~ErrorCode() = default;

int Error::ErrorCode::GetSubSystemErrorCode() {
  // operator[] inserts an empty entry when the key is absent, so even this read can change the map
  // and needs the same locking as a write.
  const std::string& strText = m_mapExtInfo[kSubSystemKey];
  if (strText.empty()) return 0;
  std::istringstream stream(strText);
  stream.imbue(std::locale::classic());
  // The extraction's own result stands: 0 for text without a leading number, the nearest
  // limit for a number beyond the 32-bit range.
  int iValue = 0;
  stream >> iValue;
  return iValue;
}

void Error::ErrorCode::SetSubSystemErrorCode(int iSubSystem) {
  m_mapExtInfo[kSubSystemKey] = DecimalText(iSubSystem);
}

std::string Error::ErrorCode::GetCasadingErrorInfo() { return m_mapExtInfo[kCascadingKey]; }

void Error::ErrorCode::SetCasadingErrorInfo(const std::string& strInfo) {
  m_mapExtInfo[kCascadingKey] = strInfo;
}

}  // namespace Base

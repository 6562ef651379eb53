#include <cwchar>
#include <memory>

#include "Base/ProcessUtil.h"
#include "Base/StringUtil.h"
#include "Process/ProcessEntryName.h"
#include "platform/ProcessList.h"
#include "platform/tilo.h"

namespace Base {

namespace details {

std::string EntryExeName(const PROCESSENTRY32W& entry) {
  const size_t iLength = std::wcslen(entry.szExeFile);
  std::string name;
  if (!WideToLocal(entry.szExeFile, iLength, &name)) return std::string();
  return name;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace details

namespace ProcessUtil {

namespace {

// The size field of the tool-help record as the system defines it.
constexpr uint32_t kEntrySize = 568;

}  // namespace

CProcessIterator::CProcessIterator(const CProcessFilter* pFilter)
    : m_hSnapshot(std::make_unique<Base::platform::CProcessSnapshot>()),
      m_bStarted(false),
      m_entry(),
      m_pFilter(pFilter) {}

CProcessIterator::~CProcessIterator() = default;

const PROCESSENTRY32W* CProcessIterator::NextProcessEntry() {
  for (;;) {
    TILO_ZeroMemory(&m_entry, sizeof(m_entry));
    m_entry.dwSize = kEntrySize;
    const bool bFirst = !m_bStarted;
    m_bStarted = true;
    if (!m_hSnapshot->Read(bFirst, &m_entry)) return nullptr;
    if (IncludeEntry()) return &m_entry;
  }
}

bool CProcessIterator::IncludeEntry() {
  return m_pFilter == nullptr || m_pFilter->Includes(m_entry);
}

CNamedProcessIterator::CNamedProcessIterator(const std::string& exeName,
                                             const CProcessFilter* pFilter)
    : CProcessIterator(pFilter), m_strExeName(exeName) {}

CNamedProcessIterator::~CNamedProcessIterator() = default;

bool CNamedProcessIterator::IncludeEntry() {
  // The sought name counts up to its first NUL, as the C library compares.
  const std::string sought(m_strExeName.c_str());
  return Base::details::EqualsIgnoringAsciiCase(Base::details::EntryExeName(Entry()), sought) &&
         CProcessIterator::IncludeEntry();
}

}  // namespace ProcessUtil
}  // namespace Base

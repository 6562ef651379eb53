#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/ProcessList.h"
#include "platform/win/ProcessIds.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

// As many ids as 4096 bytes hold: what a listing is first asked for.
constexpr size_t kFirstIdCount = 1024;

// The largest array whose size in bytes K32EnumProcesses can be given.
constexpr size_t kMostIds = std::numeric_limits<DWORD>::max() / sizeof(DWORD);

}  // namespace

namespace win {

bool ListProcessIds(size_t iFirstCount, std::vector<DWORD>* pIds) {
  std::vector<DWORD> ids(std::clamp<size_t>(iFirstCount, 1, kMostIds), 0);
  for (;;) {
    const DWORD cbArray = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD cbListed = 0;
    if (!::K32EnumProcesses(ids.data(), cbArray, &cbListed)) return false;
    if (cbListed < cbArray || ids.size() == kMostIds) {
      ids.resize(cbListed / sizeof(DWORD));
      pIds->swap(ids);
      return true;
    }
    ids.assign(std::min(ids.size() * 2, kMostIds), 0);
  }
}

}  // namespace win

struct CProcessSnapshot::SImpl {
  CUniqueHandle snapshot{::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
};

CProcessSnapshot::CProcessSnapshot() : m_pImpl(std::make_unique<SImpl>()) {}

CProcessSnapshot::~CProcessSnapshot() = default;

bool CProcessSnapshot::Read(bool bFirst, PROCESSENTRY32W* pEntry) {
  // A snapshot that could not be taken keeps the error of its creation.
  if (!m_pImpl->snapshot.IsValid()) return false;
  const HANDLE hSnapshot = m_pImpl->snapshot.Get();
  return (bFirst ? ::Process32FirstW(hSnapshot, pEntry) : ::Process32NextW(hSnapshot, pEntry)) !=
         FALSE;
}

bool IsProcessAlive(unsigned long pid) {
  std::vector<DWORD> ids;
  // The caller must not take a process for ended because the system could not be asked.
  if (!win::ListProcessIds(kFirstIdCount, &ids)) return true;
  return std::find(ids.begin(), ids.end(), static_cast<DWORD>(pid)) != ids.end();
}

}  // namespace Base::platform

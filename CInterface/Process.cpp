// Processes behind the C interface. A host's filter becomes a CProcessFilter that hands it the
// entry in the C layout.
#include <cstring>
#include <memory>
#include <string>

#include "Base/ProcessUtil.h"
#include "Base/c/Process.h"
#include "Base/c/Records.h"
#include "CInterface/Guard.h"

namespace PU = Base::ProcessUtil;
using Base::capi::Flag;
using Base::capi::Guarded;

namespace {

class CFilterThunk final : public PU::CProcessFilter {
 public:
  explicit CFilterThunk(const base_process_filter& filter) : m_filter(filter) {}
  bool Includes(const PROCESSENTRY32W& entry) const override {
    if (m_filter.includes == nullptr) return true;
    const base_process_entry copy = Base::crecords::FromEntry(entry);
    return m_filter.includes(m_filter.context, &copy) != 0;
  }

 private:
  base_process_filter m_filter;
};

}  // namespace

struct base_process_iterator {
  std::unique_ptr<CFilterThunk> pFilter;
  std::unique_ptr<PU::CProcessIterator> pIterator;
};

extern "C" {

base_result BASE_CALL base_process_CreateIterator(const char* pszExeName,
                                                  const base_process_filter* pFilter,
                                                  base_process_iterator** ppIterator) {
  if (ppIterator == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    auto pIterator = std::make_unique<base_process_iterator>();
    if (pFilter != nullptr) pIterator->pFilter = std::make_unique<CFilterThunk>(*pFilter);
    if (pszExeName != nullptr) {
      pIterator->pIterator =
          std::make_unique<PU::CNamedProcessIterator>(pszExeName, pIterator->pFilter.get());
    } else {
      pIterator->pIterator = std::make_unique<PU::CProcessIterator>(pIterator->pFilter.get());
    }
    *ppIterator = pIterator.release();
    return BASE_OK;
  });
}

void BASE_CALL base_process_DestroyIterator(base_process_iterator* pIterator) { delete pIterator; }

base_result BASE_CALL base_process_NextProcessEntry(base_process_iterator* pIterator,
                                                    base_process_entry* pEntry) {
  if (pIterator == nullptr || pEntry == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    const PROCESSENTRY32W* pNext = pIterator->pIterator->NextProcessEntry();
    if (pNext == nullptr) return BASE_E_FAILED;
    *pEntry = Base::crecords::FromEntry(*pNext);
    return BASE_OK;
  });
}

base_result BASE_CALL base_process_LaunchApp(const char* pszCommandLine, int32_t wait,
                                             int32_t hidden, void** ppHandle) {
  if (pszCommandLine == nullptr) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return Flag(PU::LaunchApp(pszCommandLine, wait != 0, hidden != 0, ppHandle)); });
}

base_result BASE_CALL base_process_KillProcess(void* handle, int32_t exitCode, int32_t wait) {
  return Guarded([&] { return Flag(PU::KillProcess(handle, exitCode, wait != 0)); });
}

base_result BASE_CALL base_process_KillProcessById(uint32_t pid, int32_t exitCode, int32_t wait) {
  return Guarded([&] { return Flag(PU::KillProcessById(pid, exitCode, wait != 0)); });
}

base_result BASE_CALL base_process_KillProcesses(const char* pszExeName, int32_t exitCode,
                                                 const base_process_filter* pFilter) {
  if (pszExeName == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::unique_ptr<CFilterThunk> pThunk;
    if (pFilter != nullptr) pThunk = std::make_unique<CFilterThunk>(*pFilter);
    return Flag(PU::KillProcesses(pszExeName, exitCode, pThunk.get()));
  });
}

base_result BASE_CALL base_process_IsAliveProcessId(uint32_t pid, int32_t* pAnswer) {
  if (pAnswer == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pAnswer = PU::IsAliveProcessId(pid) ? 1 : 0;
    return BASE_OK;
  });
}

base_result BASE_CALL base_process_IsExistingProcess(const char* pszExeName, int32_t* pAnswer) {
  if (pszExeName == nullptr || pAnswer == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pAnswer = PU::IsExistingProcess(pszExeName) ? 1 : 0;
    return BASE_OK;
  });
}

base_result BASE_CALL base_process_GetProcessHandleById(uint32_t pid, void** ppHandle) {
  if (ppHandle == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    void* handle = PU::GetProcessHandleById(pid);
    if (handle == nullptr) return BASE_E_FAILED;
    *ppHandle = handle;
    return BASE_OK;
  });
}

void BASE_CALL base_process_CloseProcessHandle(void* handle) { PU::CloseProcessHandle(handle); }

base_result BASE_CALL base_process_GetProcId(void* handle, uint32_t* pPid) {
  if (pPid == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    const unsigned long iPid = PU::GetProcId(handle);
    if (iPid == 0) return BASE_E_FAILED;
    *pPid = static_cast<uint32_t>(iPid);
    return BASE_OK;
  });
}

base_result BASE_CALL base_process_WaitForSingleProcessExist(void* handle, uint64_t timeout) {
  return Guarded([&] { return Flag(PU::WaitForSingleProcessExist(handle, timeout)); });
}

void* BASE_CALL base_process_Current(void) { return Base::CProcess::Current().m_handle; }

}  // extern "C"

// Processes (header-only, over the C interface; see Base/HostBridge.h): the classes and
// functions of the library's own Base/ProcessUtil.h with its rules. A host's filter is called
// back with the entry as the system's PROCESSENTRY32W.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Process.h"
#include "Base/c/Records.h"

namespace Base {
inline namespace host_v1 {

class CProcess {
 public:
  CProcess() : m_handle(nullptr) {}
  CProcess(void* handle) : m_handle(handle) {}
  CProcess(const CProcess& other) = default;
  CProcess& operator=(const CProcess& other) = default;
  CProcess& operator=(CProcess&& other) {
    m_handle = other.m_handle;
    return *this;
  }
  static CProcess Current() { return CProcess(base_process_Current()); }
  unsigned long Pid() const {
    uint32_t iPid = 0;
    if (m_handle != nullptr) base_process_GetProcId(m_handle, &iPid);
    return iPid;
  }

  HANDLE m_handle;
};

namespace ProcessUtil {

class CProcessFilter {
 public:
  virtual bool Includes(const PROCESSENTRY32W& entry) const = 0;

 protected:
  ~CProcessFilter() = default;
};

namespace host {

// A filter's exception cannot cross the library; the walk ends the process then.
inline int32_t BASE_CALL Includes(void* pContext, const base_process_entry* pEntry) noexcept {
  return static_cast<const CProcessFilter*>(pContext)->Includes(crecords::ToEntry(*pEntry)) ? 1 : 0;
}

inline base_process_filter FilterOf(const CProcessFilter* pFilter) {
  return base_process_filter{"ProcessUtil::CProcessFilter", &Includes,
                             const_cast<CProcessFilter*>(pFilter)};
}

}  // namespace host

class CProcessIterator {
 public:
  explicit CProcessIterator(const CProcessFilter* pFilter) : CProcessIterator(nullptr, pFilter) {}
  virtual ~CProcessIterator() { base_process_DestroyIterator(m_pIterator); }
  CProcessIterator(const CProcessIterator&) = delete;
  CProcessIterator& operator=(const CProcessIterator&) = delete;

  const PROCESSENTRY32W* NextProcessEntry() {
    base_process_entry entry;
    if (base_process_NextProcessEntry(m_pIterator, &entry) != BASE_OK) return nullptr;
    m_entry = crecords::ToEntry(entry);
    return &m_entry;
  }

 protected:
  CProcessIterator(const char* pszExeName, const CProcessFilter* pFilter) {
    const base_process_filter filter = host::FilterOf(pFilter);
    Base::host::ThrowIfNoMemory(base_process_CreateIterator(
        pszExeName, pFilter == nullptr ? nullptr : &filter, &m_pIterator));
  }
  const PROCESSENTRY32W& Entry() const { return m_entry; }

 private:
  base_process_iterator* m_pIterator = nullptr;
  PROCESSENTRY32W m_entry{};
};

class CNamedProcessIterator : public CProcessIterator {
 public:
  CNamedProcessIterator(const std::string& exeName, const CProcessFilter* pFilter)
      : CProcessIterator(exeName.c_str(), pFilter) {}
  ~CNamedProcessIterator() override {}
};

inline bool LaunchApp(const std::string& commandLine, bool wait, bool hidden, void** handleOut) {
  return base_process_LaunchApp(commandLine.c_str(), wait ? 1 : 0, hidden ? 1 : 0, handleOut) ==
         BASE_OK;
}
inline bool KillProcess(void* handle, int exitCode, bool wait) {
  return base_process_KillProcess(handle, exitCode, wait ? 1 : 0) == BASE_OK;
}
inline bool KillProcessById(unsigned long pid, int exitCode, bool wait) {
  return base_process_KillProcessById(static_cast<uint32_t>(pid), exitCode, wait ? 1 : 0) ==
         BASE_OK;
}
inline bool KillProcesses(const std::string& exeName, int exitCode, const CProcessFilter* filter) {
  const base_process_filter cFilter = host::FilterOf(filter);
  return base_process_KillProcesses(exeName.c_str(), exitCode,
                                    filter == nullptr ? nullptr : &cFilter) == BASE_OK;
}
inline bool IsAliveProcessId(unsigned long pid) {
  int32_t iAnswer = 1;
  base_process_IsAliveProcessId(static_cast<uint32_t>(pid), &iAnswer);
  return iAnswer != 0;
}
inline bool IsExistingProcess(const std::string& exeName) {
  int32_t iAnswer = 0;
  base_process_IsExistingProcess(exeName.c_str(), &iAnswer);
  return iAnswer != 0;
}
inline void* GetProcessHandleById(unsigned long pid) {
  void* handle = nullptr;
  base_process_GetProcessHandleById(static_cast<uint32_t>(pid), &handle);
  return handle;
}
inline void CloseProcessHandle(void* handle) { base_process_CloseProcessHandle(handle); }
inline unsigned long GetProcId(void* handle) {
  uint32_t iPid = 0;
  base_process_GetProcId(handle, &iPid);
  return iPid;
}
inline bool WaitForSingleProcessExist(void* handle, unsigned __int64 timeout) {
  return base_process_WaitForSingleProcessExist(handle, timeout) == BASE_OK;
}

}  // namespace ProcessUtil
}  // namespace host_v1
}  // namespace Base

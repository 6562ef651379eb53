// Error records and the per-thread last error (header-only, over the C interface; see
// Base/HostBridge.h). ErrorCode is the host's own value with the members of the library's; its
// functions and the last-error store are the library's, reached through a copy of the record.
#pragma once

#include <map>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Error.h"

namespace Base {
inline namespace host_v1 {

struct Error {
  struct ErrorCode;

  Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) { return *this; }
  Error& operator=(Error&&) { return *this; }

  static ErrorCode GetLastError();
  static void SetLastError(const ErrorCode& code);
  static std::string MakeCascadingErrorStr(int a, int b) {
    return host::FetchText([&](char* p, size_t n, size_t* r) {
      return base_error_MakeCascadingErrorStr(a, b, p, n, r);
    });
  }
  static void DeleteThread() { base_error_DeleteThread(); }
};

namespace host {

// A library record holding a copy of code, freed with the object.
class CErrorHandle {
 public:
  explicit CErrorHandle(base_error* pError) : m_pError(pError) {}
  ~CErrorHandle() { base_error_Destroy(m_pError); }
  CErrorHandle(const CErrorHandle&) = delete;
  CErrorHandle& operator=(const CErrorHandle&) = delete;
  base_error* Get() const { return m_pError; }

 private:
  base_error* m_pError;
};

}  // namespace host

struct Error::ErrorCode {
  ErrorCode() { FromLibrary(0, 0, 0, nullptr); }
  ErrorCode(int iCode1, int iCode2) : ErrorCode(0, iCode1, iCode2) {}
  ErrorCode(int iSubSystem, int iCode1, int iCode2) {
    FromLibrary(iSubSystem, iCode1, iCode2, nullptr);
  }
  ErrorCode(int iCode1, int iCode2, const std::string& strCascading)
      : ErrorCode(0, iCode1, iCode2, strCascading) {}
  ErrorCode(int iSubSystem, int iCode1, int iCode2, const std::string& strCascading) {
    FromLibrary(iSubSystem, iCode1, iCode2, strCascading.c_str());
  }

  int GetSubSystemErrorCode() {
    host::CErrorHandle handle(ToLibrary());
    int32_t iCode = 0;
    base_error_GetSubSystemErrorCode(handle.Get(), &iCode);
    Take(handle.Get());
    return iCode;
  }
  void SetSubSystemErrorCode(int iSubSystem) {
    host::CErrorHandle handle(ToLibrary());
    base_error_SetSubSystemErrorCode(handle.Get(), iSubSystem);
    Take(handle.Get());
  }
  std::string GetCasadingErrorInfo() {
    m_mapExtInfo.emplace("cascading_error_info", std::string());
    return m_mapExtInfo["cascading_error_info"];
  }
  void SetCasadingErrorInfo(const std::string& strInfo) {
    m_mapExtInfo["cascading_error_info"] = strInfo;
  }

  int m_iCode1 = 0;
  int m_iCode2 = 0;
  int m_iCode3 = 0;
  std::string m_strText1;
  std::map<std::string, std::string> m_mapExtInfo;
  std::string m_strText2;
  std::string m_strText3;

  // The library's record of the same content (freed by the caller), and back.
  base_error* ToLibrary() const {
    base_error* pError = nullptr;
    host::ThrowIfNoMemory(base_error_Create(0, m_iCode1, m_iCode2, nullptr, &pError));
    base_error_SetCode(pError, 3, m_iCode3);
    base_error_SetText(pError, 1, m_strText1.data(), m_strText1.size());
    base_error_SetText(pError, 2, m_strText2.data(), m_strText2.size());
    base_error_SetText(pError, 3, m_strText3.data(), m_strText3.size());
    for (const auto& entry : m_mapExtInfo) {
      base_error_SetExtInfo(pError, entry.first.c_str(), entry.second.data(), entry.second.size());
    }
    return pError;
  }
  void Take(const base_error* pError) {
    int32_t iCode = 0;
    base_error_GetCode(pError, 1, &iCode);
    m_iCode1 = iCode;
    base_error_GetCode(pError, 2, &iCode);
    m_iCode2 = iCode;
    base_error_GetCode(pError, 3, &iCode);
    m_iCode3 = iCode;
    m_strText1 = TextOf(pError, 1);
    m_strText2 = TextOf(pError, 2);
    m_strText3 = TextOf(pError, 3);
    m_mapExtInfo.clear();
    auto collect = [](void* pContext, const char* pKey, size_t iKey, const char* pValue,
                      size_t iValue) {
      (*static_cast<std::map<std::string, std::string>*>(pContext))[std::string(pKey, iKey)] =
          std::string(pValue, iValue);
    };
    base_error_ForEachExtInfo(pError, collect, &m_mapExtInfo);
  }

 private:
  static std::string TextOf(const base_error* pError, int32_t which) {
    return host::FetchText(
        [&](char* p, size_t n, size_t* r) { return base_error_GetText(pError, which, p, n, r); });
  }
  void FromLibrary(int iSubSystem, int iCode1, int iCode2, const char* pszCascading) {
    base_error* pError = nullptr;
    host::ThrowIfNoMemory(base_error_Create(iSubSystem, iCode1, iCode2, pszCascading, &pError));
    host::CErrorHandle handle(pError);
    Take(pError);
  }
};

inline Error::ErrorCode Error::GetLastError() {
  base_error* pError = nullptr;
  host::ThrowIfNoMemory(base_error_GetLastError(&pError));
  host::CErrorHandle handle(pError);
  ErrorCode code;
  code.Take(pError);
  return code;
}

inline void Error::SetLastError(const ErrorCode& code) {
  host::CErrorHandle handle(code.ToLibrary());
  base_error_SetLastError(handle.Get());
}

}  // namespace host_v1
}  // namespace Base

// Error records behind the C interface: a handle owns one ErrorCode.
#include <string>

#include "Base/Error.h"
#include "Base/c/Error.h"
#include "CInterface/Guard.h"

using Base::capi::FillText;
using Base::capi::Guarded;
using Base::capi::TextIn;
using ErrorCode = Base::Error::ErrorCode;

struct base_error {
  ErrorCode code;
};

namespace {

int* CodeOf(ErrorCode& code, int32_t which) {
  switch (which) {
    case 1:
      return &code.m_iCode1;
    case 2:
      return &code.m_iCode2;
    case 3:
      return &code.m_iCode3;
    default:
      return nullptr;
  }
}

std::string* TextOf(ErrorCode& code, int32_t which) {
  switch (which) {
    case 1:
      return &code.m_strText1;
    case 2:
      return &code.m_strText2;
    case 3:
      return &code.m_strText3;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" {

base_result BASE_CALL base_error_Create(int32_t subSystem, int32_t code1, int32_t code2,
                                        const char* pszCascading, base_error** ppError) {
  if (ppError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *ppError = pszCascading == nullptr
                   ? new base_error{ErrorCode(subSystem, code1, code2)}
                   : new base_error{ErrorCode(subSystem, code1, code2, pszCascading)};
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_Copy(const base_error* pError, base_error** ppCopy) {
  if (pError == nullptr || ppCopy == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *ppCopy = new base_error{pError->code};
    return BASE_OK;
  });
}

void BASE_CALL base_error_Destroy(base_error* pError) { delete pError; }

base_result BASE_CALL base_error_GetCode(const base_error* pError, int32_t which, int32_t* pCode) {
  if (pError == nullptr || pCode == nullptr) return BASE_E_INVALID_ARG;
  const int* pField = CodeOf(const_cast<ErrorCode&>(pError->code), which);
  if (pField == nullptr) return BASE_E_INVALID_ARG;
  *pCode = *pField;
  return BASE_OK;
}

base_result BASE_CALL base_error_SetCode(base_error* pError, int32_t which, int32_t code) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  int* pField = CodeOf(pError->code, which);
  if (pField == nullptr) return BASE_E_INVALID_ARG;
  *pField = code;
  return BASE_OK;
}

base_result BASE_CALL base_error_GetText(const base_error* pError, int32_t which, char* pOut,
                                         size_t iCapacity, size_t* pRequired) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  const std::string* pText = TextOf(const_cast<ErrorCode&>(pError->code), which);
  if (pText == nullptr) return BASE_E_INVALID_ARG;
  return FillText(*pText, pOut, iCapacity, pRequired);
}

base_result BASE_CALL base_error_SetText(base_error* pError, int32_t which, const char* pText,
                                         size_t iLength) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  std::string* pField = TextOf(pError->code, which);
  if (pField == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return TextIn(pText, iLength, *pField) ? BASE_OK : BASE_E_INVALID_ARG; });
}

base_result BASE_CALL base_error_GetExtInfo(const base_error* pError, const char* pszKey,
                                            char* pOut, size_t iCapacity, size_t* pRequired) {
  if (pError == nullptr || pszKey == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    const auto it = pError->code.m_mapExtInfo.find(pszKey);
    if (it == pError->code.m_mapExtInfo.end()) return BASE_E_FAILED;
    return FillText(it->second, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_error_SetExtInfo(base_error* pError, const char* pszKey,
                                            const char* pValue, size_t iLength) {
  if (pError == nullptr || pszKey == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string value;
    if (!TextIn(pValue, iLength, value)) return BASE_E_INVALID_ARG;
    pError->code.m_mapExtInfo[pszKey] = std::move(value);
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_ForEachExtInfo(const base_error* pError, base_error_entry_fn fn,
                                                void* pContext) {
  if (pError == nullptr || fn == nullptr) return BASE_E_INVALID_ARG;
  for (const auto& entry : pError->code.m_mapExtInfo) {
    fn(pContext, entry.first.c_str(), entry.first.size(), entry.second.c_str(),
       entry.second.size());
  }
  return BASE_OK;
}

base_result BASE_CALL base_error_GetSubSystemErrorCode(base_error* pError, int32_t* pCode) {
  if (pError == nullptr || pCode == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pCode = pError->code.GetSubSystemErrorCode();
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_SetSubSystemErrorCode(base_error* pError, int32_t subSystem) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    pError->code.SetSubSystemErrorCode(subSystem);
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_GetCasadingErrorInfo(base_error* pError, char* pOut,
                                                      size_t iCapacity, size_t* pRequired) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return FillText(pError->code.GetCasadingErrorInfo(), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_error_SetCasadingErrorInfo(base_error* pError, const char* pInfo,
                                                      size_t iLength) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string info;
    if (!TextIn(pInfo, iLength, info)) return BASE_E_INVALID_ARG;
    pError->code.SetCasadingErrorInfo(info);
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_GetLastError(base_error** ppError) {
  if (ppError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *ppError = new base_error{Base::Error::GetLastError()};
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_SetLastError(const base_error* pError) {
  if (pError == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    Base::Error::SetLastError(pError->code);
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_DeleteThread(void) {
  return Guarded([] {
    Base::Error::DeleteThread();
    return BASE_OK;
  });
}

base_result BASE_CALL base_error_MakeCascadingErrorStr(int32_t a, int32_t b, char* pOut,
                                                       size_t iCapacity, size_t* pRequired) {
  return Guarded([&] {
    return FillText(Base::Error::MakeCascadingErrorStr(a, b), pOut, iCapacity, pRequired);
  });
}

}  // extern "C"

// Files, paths, GUIDs and versions behind the C interface.
#include <string>

#include "Base/FileUtil.h"
#include "Base/GuidUtil.h"
#include "Base/VersionUtil.h"
#include "Base/c/System.h"
#include "CInterface/Guard.h"

using Base::capi::FillText;
using Base::capi::Flag;
using Base::capi::Guarded;

extern "C" {

base_result BASE_CALL base_system_DeleteDir(const char* pszPath) {
  if (pszPath == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return Flag(Base::FileUtil::DeleteDir(pszPath)); });
}

base_result BASE_CALL base_system_MakeFullPathDir(const char* pszPath) {
  if (pszPath == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    Base::FileUtil::MakeFullPathDir(pszPath);
    return BASE_OK;
  });
}

base_result BASE_CALL base_system_GetCurExeDir(char* pOut, size_t iCapacity, size_t* pRequired) {
  return Guarded(
      [&] { return FillText(Base::FileUtil::GetCurExeDir(), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_system_GetCurExeDirUtf8(char* pOut, size_t iCapacity,
                                                   size_t* pRequired) {
  return Guarded(
      [&] { return FillText(Base::FileUtil::GetCurExeDirUtf8(), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_system_InitCurExeDirUtf8(const char* pszDir) {
  if (pszDir == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    Base::FileUtil::InitCurExeDirUtf8(pszDir);
    return BASE_OK;
  });
}

base_result BASE_CALL base_system_GetLibraryPath(const char* pszName, int32_t levels, char* pOut,
                                                 size_t iCapacity, size_t* pRequired) {
  if (pszName == nullptr) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return FillText(Base::GetLibraryPath(pszName, levels), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_system_GetclippingPath(const char* pszPath, int32_t levels, char* pOut,
                                                  size_t iCapacity, size_t* pRequired) {
  if (pszPath == nullptr) return BASE_E_INVALID_ARG;
  return Guarded(
      [&] { return FillText(Base::GetclippingPath(pszPath, levels), pOut, iCapacity, pRequired); });
}

base_result BASE_CALL base_system_CreateGuid(char* pOut, size_t iCapacity, size_t* pRequired) {
  return Guarded([&] {
    const std::string guid = Base::GuidUtil::CreateGuid();
    if (guid.empty()) return BASE_E_FAILED;
    return FillText(guid, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_system_GetVersionInfo(const char* pszName, char* pOut, size_t iCapacity,
                                                 uint32_t* pCode) {
  // The C++ function writes up to 100 bytes without being told the size.
  if (pszName == nullptr || pOut == nullptr || iCapacity < 100 || pCode == nullptr) {
    return BASE_E_INVALID_ARG;
  }
  return Guarded([&] {
    *pCode = static_cast<uint32_t>(Base::GetVersionInfo(pszName, pOut));
    return BASE_OK;
  });
}

const char* BASE_CALL base_system_BaseLibVersion(void) { return Base::BaseLibVersion(); }

}  // extern "C"

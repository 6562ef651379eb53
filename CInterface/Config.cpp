// The settings file, its monitor and the capture files behind the C interface. The fields are
// reached by their C++ names, so hosts of either interface read the same storage.
#include <cstring>
#include <string>

#include "Base/VpConfig.h"
#include "Base/c/Config.h"
#include "CInterface/Guard.h"

using Base::capi::FillText;
using Base::capi::Flag;
using Base::capi::Guarded;

namespace {

struct CIntField {
  const char* pszName;
  int* pField;
};

#define BASE_CONFIG_FIELD(name) \
  { #name, &CVpConfig::name }
const CIntField kIntFields[] = {
    BASE_CONFIG_FIELD(m_iERCLever),
    BASE_CONFIG_FIELD(m_iDisplayErrorRate),
    BASE_CONFIG_FIELD(m_iIsOpenDemuxModel),
    BASE_CONFIG_FIELD(m_iIsOpenDrawCallbak),
    BASE_CONFIG_FIELD(m_iIsOpenConfig_displayCardMode),
    BASE_CONFIG_FIELD(m_iDisplayCardMode),
    BASE_CONFIG_FIELD(m_iPlayctrl_buffer_size),
    BASE_CONFIG_FIELD(m_iNetwork_perfor_value),
    BASE_CONFIG_FIELD(m_iIsOpenStreamControl),
    BASE_CONFIG_FIELD(m_iIsDistributionOptimize),
    BASE_CONFIG_FIELD(m_iIsWriteWholeStream),
    BASE_CONFIG_FIELD(m_iIsWriteWholeLog),
    BASE_CONFIG_FIELD(m_iMaxFileSizeWholeStreamOrLog),
    BASE_CONFIG_FIELD(m_iXmlEffectiveTimeWholeStreamOrLog),
    BASE_CONFIG_FIELD(m_iIsOpenGb35114),
    BASE_CONFIG_FIELD(m_iIsqualityAnalys),
    BASE_CONFIG_FIELD(m_qualityAnalys_cycleTime),
    BASE_CONFIG_FIELD(m_iMediaConfig),
    BASE_CONFIG_FIELD(m_iIsOpenNLD),
    BASE_CONFIG_FIELD(m_iIsOpenConfig_sendDelaydata),
    BASE_CONFIG_FIELD(m_sendDelaydata_cycleTime),
    BASE_CONFIG_FIELD(m_iIsConvertMP4),
    BASE_CONFIG_FIELD(m_iIsOpenConfig_RealAdapt),
    BASE_CONFIG_FIELD(m_iIsOpenConfig_PlayBackAdapt),
    BASE_CONFIG_FIELD(m_iDisplayEngine),
    BASE_CONFIG_FIELD(m_iInstanceType),
    BASE_CONFIG_FIELD(m_iValue),
    BASE_CONFIG_FIELD(m_iUdpMinPort),
    BASE_CONFIG_FIELD(m_iUdpMaxPort),
    BASE_CONFIG_FIELD(m_iTcpMinPort),
    BASE_CONFIG_FIELD(m_iTcpMaxPort),
    BASE_CONFIG_FIELD(m_iReStartDpIsOpen),
    BASE_CONFIG_FIELD(m_iTarnDecode),
    BASE_CONFIG_FIELD(m_iReStartDpErrType),
    BASE_CONFIG_FIELD(m_iStrategyEnable),
    BASE_CONFIG_FIELD(s_iTimeCorrection),
    BASE_CONFIG_FIELD(s_iFrameDrag),
    BASE_CONFIG_FIELD(m_iRemainPer),
    BASE_CONFIG_FIELD(m_iBuffer_Size),
    BASE_CONFIG_FIELD(m_iIsOpenConfig_SetBufferConfig),
};
#undef BASE_CONFIG_FIELD

int* IntField(const char* pszName) {
  if (pszName == nullptr) return nullptr;
  for (const CIntField& field : kIntFields) {
    if (std::strcmp(field.pszName, pszName) == 0) return field.pField;
  }
  return nullptr;
}

bool* BoolField(const char* pszName) {
  if (pszName == nullptr) return nullptr;
  if (std::strcmp(pszName, "m_bIsStartThread") == 0) return &CVpConfig::m_bIsStartThread;
  if (std::strcmp(pszName, "m_bIsTimeBegin") == 0) return &CVpConfig::m_bIsTimeBegin;
  return nullptr;
}

template <typename F>
base_result WithText(const char* pszText, F fn) {
  if (pszText == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    fn(std::string(pszText));
    return BASE_OK;
  });
}

template <typename F>
base_result PathOut(F getPath, char* pOut, size_t iCapacity, size_t* pRequired) {
  return Guarded([&] {
    std::string path;
    getPath(path);
    return FillText(path, pOut, iCapacity, pRequired);
  });
}

}  // namespace

struct base_capture {
  CVpConfig config;
};

extern "C" {

base_result BASE_CALL base_config_ReadConfigFile(const char* pszDir) {
  return WithText(pszDir, [](std::string dir) { CVpConfig::ReadConfigFile(std::move(dir)); });
}

base_result BASE_CALL base_config_GetConfigFilePath(char* pOut, size_t iCapacity,
                                                    size_t* pRequired) {
  return PathOut(&CVpConfig::GetConfigFilePath, pOut, iCapacity, pRequired);
}

base_result BASE_CALL base_config_GetDPConfigFilePath(char* pOut, size_t iCapacity,
                                                      size_t* pRequired) {
  return PathOut(&CVpConfig::GetDPConfigFilePath, pOut, iCapacity, pRequired);
}

base_result BASE_CALL base_config_ReviseWriteStreamOrLogConfig(void) {
  return Guarded([] {
    CVpConfig::ReviseWriteStreamOrLogConfig();
    return BASE_OK;
  });
}

base_result BASE_CALL base_config_UpdateQualityAnalysTime(int32_t cycle, int32_t mediaConfig) {
  return Guarded([&] {
    CVpConfig::UpdateQualityAnalysTime(cycle, mediaConfig);
    return BASE_OK;
  });
}

base_result BASE_CALL base_config_GetCycle_time(int32_t* pCycle) {
  if (pCycle == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pCycle = CVpConfig::GetCycle_time();
    return BASE_OK;
  });
}

base_result BASE_CALL base_config_WriteStreamOrLogCreateThread(const char* pszDir) {
  return WithText(pszDir,
                  [](std::string dir) { CVpConfig::WriteStreamOrLogCreateThread(std::move(dir)); });
}

base_result BASE_CALL base_config_WriteStreamOrLogDelThread(void) {
  return Guarded([] {
    CVpConfig::WriteStreamOrLogDelThread();
    return BASE_OK;
  });
}

base_result BASE_CALL base_config_GetIsThread(int32_t* pRunning) {
  if (pRunning == nullptr) return BASE_E_INVALID_ARG;
  *pRunning = CVpConfig::GetIsThread() ? 1 : 0;
  return BASE_OK;
}

base_result BASE_CALL base_config_GetInt(const char* pszName, int32_t* pValue) {
  int* pField = IntField(pszName);
  if (pField == nullptr || pValue == nullptr) return BASE_E_INVALID_ARG;
  *pValue = *pField;
  return BASE_OK;
}

base_result BASE_CALL base_config_SetInt(const char* pszName, int32_t value) {
  int* pField = IntField(pszName);
  if (pField == nullptr) return BASE_E_INVALID_ARG;
  *pField = value;
  return BASE_OK;
}

base_result BASE_CALL base_config_IntField(const char* pszName, int32_t** ppField) {
  static_assert(sizeof(int) == sizeof(int32_t), "the fields are 32-bit");
  int* pField = IntField(pszName);
  if (pField == nullptr || ppField == nullptr) return BASE_E_INVALID_ARG;
  *ppField = reinterpret_cast<int32_t*>(pField);
  return BASE_OK;
}

base_result BASE_CALL base_config_GetBool(const char* pszName, int32_t* pValue) {
  const bool* pField = BoolField(pszName);
  if (pField == nullptr || pValue == nullptr) return BASE_E_INVALID_ARG;
  *pValue = *pField ? 1 : 0;
  return BASE_OK;
}

base_result BASE_CALL base_config_BoolField(const char* pszName, void** ppField) {
  static_assert(sizeof(bool) == 1, "the C side reads one byte");
  bool* pField = BoolField(pszName);
  if (pField == nullptr || ppField == nullptr) return BASE_E_INVALID_ARG;
  *ppField = pField;
  return BASE_OK;
}

base_result BASE_CALL base_config_GetWriteStreamOrLogPath(char* pOut, size_t iCapacity,
                                                          size_t* pRequired) {
  return Guarded([&] {
    TILO_Guard guard(&CVpConfig::configFileMutex);
    return FillText(CVpConfig::m_cWriteStreamOrLogPath, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_config_Lock(void) {
  CVpConfig::configFileMutex.Lock();
  return BASE_OK;
}

base_result BASE_CALL base_config_Unlock(void) {
  CVpConfig::configFileMutex.Unlock();
  return BASE_OK;
}

base_result BASE_CALL base_capture_Create(base_capture** ppCapture) {
  if (ppCapture == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *ppCapture = new base_capture;
    return BASE_OK;
  });
}

void BASE_CALL base_capture_Destroy(base_capture* pCapture) { delete pCapture; }

base_result BASE_CALL base_capture_GetMp4FileName(base_capture* pCapture, const char* pszName,
                                                  int32_t kind) {
  if (pCapture == nullptr || pszName == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return Flag(pCapture->config.GetMp4FileName(pszName, kind)); });
}

base_result BASE_CALL base_capture_WriteMp4File(base_capture* pCapture, int32_t type,
                                                const void* pData, int32_t length,
                                                int32_t checkSize, int32_t* pWritten) {
  if (pCapture == nullptr || pWritten == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    *pWritten = pCapture->config.WriteMp4File(type, const_cast<void*>(pData), length, checkSize);
    return BASE_OK;
  });
}

base_result BASE_CALL base_capture_CloseMp4File(base_capture* pCapture) {
  if (pCapture == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] { return Flag(pCapture->config.CloseMp4File() == 0); });
}

base_result BASE_CALL base_capture_CloseAllMp4File(void) {
  return Guarded([] {
    CVpConfig::CloseAllMp4File();
    return BASE_OK;
  });
}

base_result BASE_CALL base_capture_GetIsExistHead(base_capture* pCapture, int32_t* pExists) {
  if (pCapture == nullptr || pExists == nullptr) return BASE_E_INVALID_ARG;
  *pExists = pCapture->config.GetIsExistHead() ? 1 : 0;
  return BASE_OK;
}

base_result BASE_CALL base_capture_GetFileHandle(base_capture* pCapture, void** ppHandle) {
  if (pCapture == nullptr || ppHandle == nullptr) return BASE_E_INVALID_ARG;
  *ppHandle = pCapture->config.GetFileHandle();
  return BASE_OK;
}

base_result BASE_CALL base_capture_GetFileName(base_capture* pCapture, char* pOut, size_t iCapacity,
                                               size_t* pRequired) {
  if (pCapture == nullptr) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    const char* pszName = pCapture->config.m_szFileName;
    return FillText(std::string(pszName, strnlen(pszName, sizeof(pCapture->config.m_szFileName))),
                    pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_capture_GetFileSize(base_capture* pCapture, int64_t* pSize) {
  if (pCapture == nullptr || pSize == nullptr) return BASE_E_INVALID_ARG;
  *pSize = pCapture->config.m_iFileSize;
  return BASE_OK;
}

}  // extern "C"

// The video-play settings (Config_vp.xml), its monitor and the whole-stream capture files
// (header-only, over the C interface; see Base/HostBridge.h), with the members of the library's
// own Base/VpConfig.h. The settings fields are references into the library's own storage, so
// `CVpConfig::m_iERCLever` reads (and writes) what the library uses. Members that cannot be
// mirrored (the path text, the monitor's thread object, the registry of open files, the capture
// object's fields and copies) are listed in docs/Windows.md with their nearest equivalents.
#pragma once

#include <cstdint>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/Runtime.h"
#include "Base/c/Config.h"

namespace Base {
inline namespace host_v1 {
namespace host {

inline int& ConfigInt(const char* pszName) {
  int32_t* pField = nullptr;
  base_config_IntField(pszName, &pField);
  return *reinterpret_cast<int*>(pField);
}

inline bool& ConfigBool(const char* pszName) {
  void* pField = nullptr;
  base_config_BoolField(pszName, &pField);
  return *static_cast<bool*>(pField);
}

// configFileMutex: the library's settings lock behind the runtime's lock interface.
class CConfigFileMutex : public TILO_Mutex {
 public:
  int Lock() override { return base_config_Lock(), 0; }
  int Unlock() override { return base_config_Unlock(), 0; }
};

}  // namespace host
}  // namespace host_v1
}  // namespace Base

#define BASE_CONFIG_INT(name) static inline int& name = Base::host::ConfigInt(#name)

inline namespace host_v1 {

class CVpConfig {
 public:
  // ---- Settings file ----
  static void ReadConfigFile(std::string dir) { base_config_ReadConfigFile(dir.c_str()); }
  static void GetConfigFilePath(std::string& path) {
    path = Base::host::FetchText(&base_config_GetConfigFilePath);
  }
  static void GetDPConfigFilePath(std::string& path) {
    path = Base::host::FetchText(&base_config_GetDPConfigFilePath);
  }

  // ---- Monitor ----
  static void WriteStreamOrLogCreateThread(std::string dir) {
    base_config_WriteStreamOrLogCreateThread(dir.c_str());
  }
  static void WriteStreamOrLogDelThread() { base_config_WriteStreamOrLogDelThread(); }
  static bool GetIsThread() {
    int32_t iRunning = 0;
    base_config_GetIsThread(&iRunning);
    return iRunning != 0;
  }

  static void ReviseWriteStreamOrLogConfig() { base_config_ReviseWriteStreamOrLogConfig(); }
  static void UpdateQualityAnalysTime(int cycle, int mediaConfig) {
    base_config_UpdateQualityAnalysTime(cycle, mediaConfig);
  }
  static int GetCycle_time() {
    int32_t iCycle = 0;
    base_config_GetCycle_time(&iCycle);
    return iCycle;
  }

  // ---- Capture file (one per object) ----
  CVpConfig() { Base::host::ThrowIfNoMemory(base_capture_Create(&m_pCapture)); }
  // Does nothing to the file: an open file stays open and registered, as in the library.
  ~CVpConfig() { base_capture_Destroy(m_pCapture); }
  CVpConfig(const CVpConfig&) = delete;
  CVpConfig& operator=(const CVpConfig&) = delete;

  bool GetMp4FileName(std::string name, int kind) {
    return base_capture_GetMp4FileName(m_pCapture, name.c_str(), kind) == BASE_OK;
  }
  int WriteMp4File(int type, void* data, int length, int checkSize) {
    int32_t iWritten = -1;
    base_capture_WriteMp4File(m_pCapture, type, data, length, checkSize, &iWritten);
    return iWritten;
  }
  int CloseMp4File() { return base_capture_CloseMp4File(m_pCapture) == BASE_OK ? 0 : -1; }
  static void CloseAllMp4File() { base_capture_CloseAllMp4File(); }
  bool GetIsExistHead() {
    int32_t iExists = 0;
    base_capture_GetIsExistHead(m_pCapture, &iExists);
    return iExists != 0;
  }
  void* GetFileHandle() {
    void* pHandle = nullptr;
    base_capture_GetFileHandle(m_pCapture, &pHandle);
    return pHandle;
  }
  // m_szFileName and m_iFileSize of the library's object.
  std::string GetFileName() const {
    return Base::host::FetchText([&](char* pOut, size_t iCapacity, size_t* pRequired) {
      return base_capture_GetFileName(m_pCapture, pOut, iCapacity, pRequired);
    });
  }
  __int64 GetFileSize() const {
    int64_t iSize = 0;
    base_capture_GetFileSize(m_pCapture, &iSize);
    return iSize;
  }

  // ---- Settings read from Config_vp.xml ----
  BASE_CONFIG_INT(m_iERCLever);
  BASE_CONFIG_INT(m_iDisplayErrorRate);
  BASE_CONFIG_INT(m_iIsOpenDemuxModel);
  BASE_CONFIG_INT(m_iIsOpenDrawCallbak);
  BASE_CONFIG_INT(m_iIsOpenConfig_displayCardMode);
  BASE_CONFIG_INT(m_iDisplayCardMode);
  BASE_CONFIG_INT(m_iPlayctrl_buffer_size);
  BASE_CONFIG_INT(m_iNetwork_perfor_value);
  BASE_CONFIG_INT(m_iIsOpenStreamControl);
  BASE_CONFIG_INT(m_iIsDistributionOptimize);
  BASE_CONFIG_INT(m_iIsWriteWholeStream);
  BASE_CONFIG_INT(m_iIsWriteWholeLog);
  BASE_CONFIG_INT(m_iMaxFileSizeWholeStreamOrLog);
  BASE_CONFIG_INT(m_iXmlEffectiveTimeWholeStreamOrLog);
  BASE_CONFIG_INT(m_iIsOpenGb35114);
  BASE_CONFIG_INT(m_iIsqualityAnalys);
  BASE_CONFIG_INT(m_qualityAnalys_cycleTime);
  BASE_CONFIG_INT(m_iMediaConfig);
  BASE_CONFIG_INT(m_iIsOpenNLD);
  BASE_CONFIG_INT(m_iIsOpenConfig_sendDelaydata);
  BASE_CONFIG_INT(m_sendDelaydata_cycleTime);
  BASE_CONFIG_INT(m_iIsConvertMP4);
  BASE_CONFIG_INT(m_iIsOpenConfig_RealAdapt);
  BASE_CONFIG_INT(m_iIsOpenConfig_PlayBackAdapt);
  BASE_CONFIG_INT(m_iDisplayEngine);
  BASE_CONFIG_INT(m_iInstanceType);
  BASE_CONFIG_INT(m_iValue);
  BASE_CONFIG_INT(m_iUdpMinPort);
  BASE_CONFIG_INT(m_iUdpMaxPort);
  BASE_CONFIG_INT(m_iTcpMinPort);
  BASE_CONFIG_INT(m_iTcpMaxPort);
  BASE_CONFIG_INT(m_iReStartDpIsOpen);
  BASE_CONFIG_INT(m_iTarnDecode);
  BASE_CONFIG_INT(m_iReStartDpErrType);
  BASE_CONFIG_INT(m_iStrategyEnable);
  BASE_CONFIG_INT(s_iTimeCorrection);
  BASE_CONFIG_INT(s_iFrameDrag);
  BASE_CONFIG_INT(m_iRemainPer);
  BASE_CONFIG_INT(m_iBuffer_Size);
  BASE_CONFIG_INT(m_iIsOpenConfig_SetBufferConfig);

  // m_cWriteStreamOrLogPath, read under the settings lock (a copy: the text is the library's).
  static std::string WriteStreamOrLogPath() {
    return Base::host::FetchText(&base_config_GetWriteStreamOrLogPath);
  }
  static inline Base::host::CConfigFileMutex configFileMutex;

  // ---- Monitor state ----
  static inline bool& m_bIsStartThread = Base::host::ConfigBool("m_bIsStartThread");
  static inline bool& m_bIsTimeBegin = Base::host::ConfigBool("m_bIsTimeBegin");

 private:
  base_capture* m_pCapture = nullptr;
};

}  // namespace host_v1

#undef BASE_CONFIG_INT

/* The video-play settings file (Config_vp.xml), its monitor and the whole-stream capture files,
 * through the C interface; the rules are those of Base/VpConfig.h. */
#ifndef BASE_C_CONFIG_H
#define BASE_C_CONFIG_H

#include "Base/c/Common.h"

BASE_C_BEGIN

/* ---- Settings file ---- */
/* Reads dir/Config_vp.xml (writing the default file when it is missing). A missing or malformed
 * file changes no setting and is no failure. */
BASE_API base_result BASE_CALL base_config_ReadConfigFile(const char* dir);
BASE_API base_result BASE_CALL base_config_GetConfigFilePath(char* out, size_t capacity,
                                                             size_t* required);
BASE_API base_result BASE_CALL base_config_GetDPConfigFilePath(char* out, size_t capacity,
                                                               size_t* required);
BASE_API base_result BASE_CALL base_config_ReviseWriteStreamOrLogConfig(void);
BASE_API base_result BASE_CALL base_config_UpdateQualityAnalysTime(int32_t cycle,
                                                                   int32_t mediaConfig);
BASE_API base_result BASE_CALL base_config_GetCycle_time(int32_t* cycle);

/* ---- Monitor ---- */
BASE_API base_result BASE_CALL base_config_WriteStreamOrLogCreateThread(const char* dir);
BASE_API base_result BASE_CALL base_config_WriteStreamOrLogDelThread(void);
BASE_API base_result BASE_CALL base_config_GetIsThread(int32_t* running);

/* ---- Values ----
 * name is the C++ field's own ("m_iERCLever", "m_qualityAnalys_cycleTime", "s_iFrameDrag", ...,
 * the int fields of CVpConfig). BASE_E_INVALID_ARG for a name that is no such field. */
BASE_API base_result BASE_CALL base_config_GetInt(const char* name, int32_t* value);
BASE_API base_result BASE_CALL base_config_SetInt(const char* name, int32_t value);
/* The field's own storage in the library, for hosts that read it directly as the C++ interface
 * lets them (a reader may see the previous or the current value). */
BASE_API base_result BASE_CALL base_config_IntField(const char* name, int32_t** field);
/* The bool fields m_bIsStartThread and m_bIsTimeBegin, as 0 or 1. */
BASE_API base_result BASE_CALL base_config_GetBool(const char* name, int32_t* value);
/* The bool field's own one-byte storage (0 false, 1 true), for hosts that read it directly. */
BASE_API base_result BASE_CALL base_config_BoolField(const char* name, void** field);
/* m_cWriteStreamOrLogPath, read under the settings lock (text out). */
BASE_API base_result BASE_CALL base_config_GetWriteStreamOrLogPath(char* out, size_t capacity,
                                                                   size_t* required);
/* configFileMutex: recursive for its owner; each Lock needs its Unlock on the same thread. */
BASE_API base_result BASE_CALL base_config_Lock(void);
BASE_API base_result BASE_CALL base_config_Unlock(void);

/* ---- Capture files (one per handle, used by one thread at a time) ---- */
typedef struct base_capture base_capture;

BASE_API base_result BASE_CALL base_capture_Create(base_capture** capture);
/* Frees the handle; an open file stays open and registered (close it first), as in C++. */
BASE_API void BASE_CALL base_capture_Destroy(base_capture* capture);
/* Opens a new capture file; BASE_E_FAILED when CVpConfig::GetMp4FileName gives false. */
BASE_API base_result BASE_CALL base_capture_GetMp4FileName(base_capture* capture, const char* name,
                                                           int32_t kind);
/* *written receives WriteMp4File's result (-1 on its failures, which are no interface error). */
BASE_API base_result BASE_CALL base_capture_WriteMp4File(base_capture* capture, int32_t type,
                                                         const void* data, int32_t length,
                                                         int32_t checkSize, int32_t* written);
/* BASE_E_FAILED when the close fails (the file stays open and registered). */
BASE_API base_result BASE_CALL base_capture_CloseMp4File(base_capture* capture);
BASE_API base_result BASE_CALL base_capture_CloseAllMp4File(void);
BASE_API base_result BASE_CALL base_capture_GetIsExistHead(base_capture* capture, int32_t* exists);
BASE_API base_result BASE_CALL base_capture_GetFileHandle(base_capture* capture, void** handle);
BASE_API base_result BASE_CALL base_capture_GetFileName(base_capture* capture, char* out,
                                                        size_t capacity, size_t* required);
BASE_API base_result BASE_CALL base_capture_GetFileSize(base_capture* capture, int64_t* size);

BASE_C_END

#endif

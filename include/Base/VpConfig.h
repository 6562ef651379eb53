// The video-play settings (Config_vp.xml), the monitor that follows its edits, and the
// whole-stream capture files.
#pragma once

#include <map>
#include <string>
#include <thread>

#include "Base/Portability.h"
#include "Base/Runtime.h"

class BASE_API CVpConfig {
 public:
  // ---- Settings read from Config_vp.xml (values at load in the comments) -------------------
  static int m_iERCLever;                          // -1
  static int m_iDisplayErrorRate;                  // 20
  static int m_iIsOpenDemuxModel;                  // 1
  static int m_iIsOpenDrawCallbak;                 // 0
  static int m_iIsOpenConfig_displayCardMode;      // 2
  static int m_iDisplayCardMode;                   // 1
  static int m_iPlayctrl_buffer_size;              // -1 (a 32-bit value)
  static int m_iNetwork_perfor_value;              // -2
  static int m_iIsOpenStreamControl;               // -2
  static int m_iIsDistributionOptimize;            // 1
  static int m_iIsWriteWholeStream;                // 0
  static int m_iIsWriteWholeLog;                   // 0
  static int m_iMaxFileSizeWholeStreamOrLog;       // 60 (megabytes)
  static int m_iXmlEffectiveTimeWholeStreamOrLog;  // 1 (minutes)
  static int m_iIsOpenGb35114;                     // 0
  static int m_iIsqualityAnalys;                   // 2
  static int m_qualityAnalys_cycleTime;            // 3 (seconds)
  static int m_iMediaConfig;                       // 0
  static int m_iIsOpenNLD;                         // 0
  static int m_iIsOpenConfig_sendDelaydata;        // 0
  static int m_sendDelaydata_cycleTime;            // 120
  static int m_iIsConvertMP4;                      // -1
  static int m_iIsOpenConfig_RealAdapt;            // -1
  static int m_iIsOpenConfig_PlayBackAdapt;        // -1
  static int m_iDisplayEngine;                     // -1
  static int m_iInstanceType;                      // -1
  static int m_iValue;                             // 0
  static int m_iUdpMinPort;                        // -1
  static int m_iUdpMaxPort;                        // -1
  static int m_iTcpMinPort;                        // -1
  static int m_iTcpMaxPort;                        // -1
  static int m_iReStartDpIsOpen;                   // 1
  static int m_iTarnDecode;                        // -1
  static int m_iReStartDpErrType;                  // 0
  static int m_iStrategyEnable;                    // -1
  static int s_iTimeCorrection;                    // -1
  static int s_iFrameDrag;                         // -1
  // Not in the file; kept for the host's modules.
  static int m_iRemainPer;                     // 40
  static int m_iBuffer_Size;                   // 0
  static int m_iIsOpenConfig_SetBufferConfig;  // 0
  // Where capture files go ("<dir minus two levels>/logs/videoplay"); set by ReadConfigFile.
  static std::string m_cWriteStreamOrLogPath;
  // Held by every reader and writer of the settings file.
  static TILO_Mutex configFileMutex;

  // ---- Monitor state --------------------------------------------------------------------
  static std::thread m_MonitorConfigfileThead;
  static bool m_bIsStartThread;
  static bool m_bIsTimeBegin;

  // ---- Open capture files: handle -> the object that opened it ---------------------------
  static std::map<void*, CVpConfig*> FileHandleMap;
};

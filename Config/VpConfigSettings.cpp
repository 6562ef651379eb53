#include "Base/VpConfig.h"

int CVpConfig::m_iERCLever = -1;
int CVpConfig::m_iDisplayErrorRate = 20;
int CVpConfig::m_iIsOpenDemuxModel = 1;
int CVpConfig::m_iIsOpenDrawCallbak = 0;
int CVpConfig::m_iIsOpenConfig_displayCardMode = 2;
int CVpConfig::m_iDisplayCardMode = 1;
int CVpConfig::m_iPlayctrl_buffer_size = -1;
int CVpConfig::m_iNetwork_perfor_value = -2;
int CVpConfig::m_iIsOpenStreamControl = -2;
int CVpConfig::m_iIsDistributionOptimize = 1;
int CVpConfig::m_iIsWriteWholeStream = 0;
int CVpConfig::m_iIsWriteWholeLog = 0;
int CVpConfig::m_iMaxFileSizeWholeStreamOrLog = 60;
int CVpConfig::m_iXmlEffectiveTimeWholeStreamOrLog = 1;
int CVpConfig::m_iIsOpenGb35114 = 0;
int CVpConfig::m_iIsqualityAnalys = 2;
int CVpConfig::m_qualityAnalys_cycleTime = 3;
int CVpConfig::m_iMediaConfig = 0;
int CVpConfig::m_iIsOpenNLD = 0;
int CVpConfig::m_iIsOpenConfig_sendDelaydata = 0;
int CVpConfig::m_sendDelaydata_cycleTime = 120;
int CVpConfig::m_iIsConvertMP4 = -1;
int CVpConfig::m_iIsOpenConfig_RealAdapt = -1;
int CVpConfig::m_iIsOpenConfig_PlayBackAdapt = -1;
int CVpConfig::m_iDisplayEngine = -1;
int CVpConfig::m_iInstanceType = -1;
int CVpConfig::m_iValue = 0;
int CVpConfig::m_iUdpMinPort = -1;
int CVpConfig::m_iUdpMaxPort = -1;
int CVpConfig::m_iTcpMinPort = -1;
int CVpConfig::m_iTcpMaxPort = -1;
int CVpConfig::m_iReStartDpIsOpen = 1;
int CVpConfig::m_iTarnDecode = -1;
int CVpConfig::m_iReStartDpErrType = 0;
int CVpConfig::m_iStrategyEnable = -1;
int CVpConfig::s_iTimeCorrection = -1;
int CVpConfig::s_iFrameDrag = -1;
int CVpConfig::m_iRemainPer = 40;
int CVpConfig::m_iBuffer_Size = 0;
int CVpConfig::m_iIsOpenConfig_SetBufferConfig = 0;
std::string CVpConfig::m_cWriteStreamOrLogPath;
TILO_Mutex CVpConfig::configFileMutex;

std::thread CVpConfig::m_MonitorConfigfileThead;
bool CVpConfig::m_bIsStartThread = false;
bool CVpConfig::m_bIsTimeBegin = false;

std::map<void*, CVpConfig*> CVpConfig::FileHandleMap;

#include "Config/VpConfigInternal.h"

namespace Base::details {
namespace {

// Defined after the fields above so that it is destroyed before them.
CVpConfigState g_state;

// Unloading the library (or leaving the process) with the monitor running would destroy a
// joinable thread object, which ends the process: stop and join the monitor first. Destroyed
// before m_MonitorConfigfileThead and the state because it is defined after them.
struct CMonitorStopAtUnload {
  CMonitorStopAtUnload() = default;
  CMonitorStopAtUnload(const CMonitorStopAtUnload&) = delete;
  CMonitorStopAtUnload& operator=(const CMonitorStopAtUnload&) = delete;
  ~CMonitorStopAtUnload() {
    CVpConfig::WriteStreamOrLogDelThread();
    if (CVpConfig::m_MonitorConfigfileThead.joinable()) CVpConfig::m_MonitorConfigfileThead.join();
  }
} g_stopAtUnload;

}  // namespace

CVpConfigState& VpConfigState() { return g_state; }

}  // namespace Base::details

// CVpConfig's exported names and types exactly as clients compile against them: a signature
// or field type that drifts breaks every client that names it, so each one is pinned here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <type_traits>

#include "Base/VpConfig.h"
#include "tests/support/PinSignature.h"

namespace {

#define PIN BASE_PIN_SIGNATURE

using C = CVpConfig;

PIN(void (*)(std::string), C::ReadConfigFile);
PIN(void (*)(std::string&), C::GetConfigFilePath);
PIN(void (*)(std::string&), C::GetDPConfigFilePath);
PIN(void (*)(std::string), C::WriteStreamOrLogCreateThread);
PIN(void (*)(), C::WriteStreamOrLogDelThread);
PIN(bool (*)(), C::GetIsThread);
PIN(void (*)(std::string), C::XmlFileDetect);
PIN(void (*)(), C::ReviseWriteStreamOrLogConfig);
PIN(void (*)(int, int), C::UpdateQualityAnalysTime);
PIN(int (*)(), C::GetCycle_time);
PIN(C& (C::*)(const C&), C::operator=);
PIN(bool (C::*)(std::string, int), C::GetMp4FileName);
PIN(int (C::*)(int, void*, int, int), C::WriteMp4File);
PIN(int (C::*)(), C::CloseMp4File);
PIN(void (*)(), C::CloseAllMp4File);
PIN(bool (C::*)(), C::GetIsExistHead);
PIN(void* (C::*)(), C::GetFileHandle);

static_assert(std::is_same_v<decltype(C::m_szFileName), char[1024]>);
static_assert(std::is_same_v<decltype(C::m_bIsExistHead), bool>);
static_assert(std::is_same_v<decltype(C::m_hFile), void*>);
// Wider than the 32 bits of old so that capture files beyond 2 GB are counted.
static_assert(std::is_same_v<decltype(C::m_iFileSize), __int64>);
static_assert(std::is_same_v<decltype(C::m_cWriteStreamOrLogPath), std::string>);
static_assert(std::is_same_v<decltype(C::configFileMutex), TILO_Mutex>);
static_assert(std::is_same_v<decltype(C::m_MonitorConfigfileThead), std::thread>);
static_assert(std::is_same_v<decltype(C::m_bIsStartThread), bool>);
static_assert(std::is_same_v<decltype(C::m_bIsTimeBegin), bool>);
static_assert(std::is_same_v<decltype(C::FileHandleMap), std::map<void*, CVpConfig*>>);

// Every setting is a 32-bit signed integer (m_iPlayctrl_buffer_size too: a 32-bit "long" where
// the format comes from).
template <class... T>
constexpr bool AllInt32(const T&...) {
  return (std::is_same_v<T, int> && ...) && sizeof(int) == 4;
}
static_assert(AllInt32(
    C::m_iERCLever, C::m_iDisplayErrorRate, C::m_iIsOpenDemuxModel, C::m_iIsOpenDrawCallbak,
    C::m_iIsOpenConfig_displayCardMode, C::m_iDisplayCardMode, C::m_iPlayctrl_buffer_size,
    C::m_iNetwork_perfor_value, C::m_iIsOpenStreamControl, C::m_iIsDistributionOptimize,
    C::m_iIsWriteWholeStream, C::m_iIsWriteWholeLog, C::m_iMaxFileSizeWholeStreamOrLog,
    C::m_iXmlEffectiveTimeWholeStreamOrLog, C::m_iIsOpenGb35114, C::m_iIsqualityAnalys,
    C::m_qualityAnalys_cycleTime, C::m_iMediaConfig, C::m_iIsOpenNLD,
    C::m_iIsOpenConfig_sendDelaydata, C::m_sendDelaydata_cycleTime, C::m_iIsConvertMP4,
    C::m_iIsOpenConfig_RealAdapt, C::m_iIsOpenConfig_PlayBackAdapt, C::m_iDisplayEngine,
    C::m_iInstanceType, C::m_iValue, C::m_iUdpMinPort, C::m_iUdpMaxPort, C::m_iTcpMinPort,
    C::m_iTcpMaxPort, C::m_iReStartDpIsOpen, C::m_iTarnDecode, C::m_iReStartDpErrType,
    C::m_iStrategyEnable, C::s_iTimeCorrection, C::s_iFrameDrag, C::m_iRemainPer, C::m_iBuffer_Size,
    C::m_iIsOpenConfig_SetBufferConfig));

#undef PIN

TEST(CVpConfigTest, ObjectMembersLieInTheirExportedOrderAndStartClosed) {
  const CVpConfig config;
  EXPECT_LT(static_cast<const void*>(&config.m_szFileName),
            static_cast<const void*>(&config.m_bIsExistHead));
  EXPECT_LT(static_cast<const void*>(&config.m_bIsExistHead),
            static_cast<const void*>(&config.m_hFile));
  EXPECT_LT(static_cast<const void*>(&config.m_hFile),
            static_cast<const void*>(&config.m_iFileSize));
  EXPECT_FALSE(config.m_bIsExistHead);
  EXPECT_EQ(INVALID_HANDLE_VALUE, config.m_hFile);
  EXPECT_EQ(0, config.m_iFileSize);
}

}  // namespace

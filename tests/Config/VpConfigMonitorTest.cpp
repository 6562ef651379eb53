#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "Base/VpConfig.h"
#include "Config/VpConfigInternal.h"
#include "platform/tilo.h"
#include "tests/Config/VpConfigTestUtil.h"
#include "tests/support/TempDir.h"

using Base::details::MonitorPassCount;
using Base::details::WaitForMonitorPasses;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;
using vpconfigtest::AttributeInFile;
using vpconfigtest::Load;
using vpconfigtest::Store;

namespace {

class VpConfigMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vpconfigtest::ResetSettings();
    Store(CVpConfig::m_bIsTimeBegin, false);
    CVpConfig::ReadConfigFile(m_tmp.Path());
    m_strDefault = ReadFileText(File());
    ASSERT_FALSE(m_strDefault.empty());
  }
  void TearDown() override {
    CVpConfig::WriteStreamOrLogDelThread();
    Base::details::SetMonitorSleepDivisorForTest(1);
    Store(CVpConfig::m_bIsTimeBegin, false);
    vpconfigtest::ResetSettings();
  }
  std::string File() const { return m_tmp.File("Config_vp.xml"); }
  std::string FileSwitch() const {
    return AttributeInFile(ReadFileText(File()), "WriteWholeStreamOrLog", "write_whole_stream");
  }
  // Writes the default file with the switch on and the given effective time.
  void WriteSwitchOn(int iMinutes) {
    std::string strText = m_strDefault;
    const std::string strFrom = "write_whole_stream = \"0\"";
    strText.replace(strText.find(strFrom), strFrom.size(), "write_whole_stream = \"1\"");
    const std::string strTime = "effectivetime = \"1\"";
    strText.replace(strText.find(strTime), strTime.size(),
                    "effectivetime = \"" + std::to_string(iMinutes) + "\"");
    ASSERT_TRUE(WriteFileText(File(), strText));
  }
  // Waits for iPasses more completed monitor passes.
  static void WaitPasses(uint64_t iPasses) {
    ASSERT_TRUE(WaitForMonitorPasses(MonitorPassCount() + iPasses, 10000));
  }
  // Waits, pass by pass, until done() holds; false after iMaxPasses passes.
  static bool WaitUntil(const std::function<bool()>& done, int iMaxPasses = 40,
                        const std::function<void()>& eachPass = {}) {
    for (int i = 0; i < iMaxPasses; ++i) {
      if (done()) return true;
      if (eachPass) eachPass();
      if (!WaitForMonitorPasses(MonitorPassCount() + 1, 10000)) return false;
    }
    return done();
  }

  CTempDir m_tmp;
  std::string m_strDefault;
};

}  // namespace

TEST_F(VpConfigMonitorTest, EditIsPickedUpWithinAboutASecondAndStaysWithoutTimeBegin) {
  CVpConfig::WriteStreamOrLogCreateThread(m_tmp.Path());
  EXPECT_TRUE(CVpConfig::GetIsThread());
  WaitPasses(1);
  WriteSwitchOn(1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iIsWriteWholeStream) == 1; }));
  // Real one-second passes here: the edit arrives with the next reading.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // Without the host's time-begin the switch is never counted down, however late it is.
  Base::details::SetMonitorSleepDivisorForTest(20);
  TILO_AdvanceTimeTickForTest(10 * 60 * 1000);
  WaitPasses(5);
  EXPECT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
  EXPECT_EQ("1", FileSwitch());
  CVpConfig::WriteStreamOrLogDelThread();
  EXPECT_FALSE(CVpConfig::GetIsThread());
  EXPECT_FALSE(CVpConfig::m_MonitorConfigfileThead.joinable());
}

TEST_F(VpConfigMonitorTest, EffectiveTimeExpiresAndTheFileIsRewritten) {
  Base::details::SetMonitorSleepDivisorForTest(20);
  CVpConfig::WriteStreamOrLogCreateThread(m_tmp.Path());
  WriteSwitchOn(1);
  ASSERT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iIsWriteWholeStream) == 1; }));
  Store(CVpConfig::m_bIsTimeBegin, true);
  WaitPasses(2);  // the switch is noted with the current tick
  EXPECT_EQ("1", FileSwitch());

  ASSERT_TRUE(WaitUntil([&] { return FileSwitch() == "0"; }, 40,
                        [] { TILO_AdvanceTimeTickForTest(61 * 1000); }));
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
  ASSERT_TRUE(WaitUntil([] { return !Load(CVpConfig::m_bIsTimeBegin); }, 3));
  // Only that value changed in the file.
  std::string strExpected = m_strDefault;
  EXPECT_EQ(strExpected, ReadFileText(File()));
}

TEST_F(VpConfigMonitorTest, RaisingEffectiveTimeExtendsTheCountWithoutRestartingIt) {
  Base::details::SetMonitorSleepDivisorForTest(20);
  CVpConfig::WriteStreamOrLogCreateThread(m_tmp.Path());
  WriteSwitchOn(2);
  ASSERT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iIsWriteWholeStream) == 1; }));
  Store(CVpConfig::m_bIsTimeBegin, true);
  WaitPasses(2);

  TILO_AdvanceTimeTickForTest(90 * 1000);  // 1.5 of 2 minutes
  WaitPasses(3);
  ASSERT_EQ("1", FileSwitch());
  WriteSwitchOn(3);
  ASSERT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iXmlEffectiveTimeWholeStreamOrLog) == 3; }));
  TILO_AdvanceTimeTickForTest(60 * 1000);  // 2.5 minutes: past the old time, not the new one
  WaitPasses(3);
  EXPECT_EQ("1", FileSwitch());
  EXPECT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
  // 3.5 minutes since the count began, 2 since the raise: a restarted count would still run.
  TILO_AdvanceTimeTickForTest(60 * 1000);
  EXPECT_TRUE(WaitUntil([&] { return FileSwitch() == "0"; }, 5));
}

TEST_F(VpConfigMonitorTest, SecondStartIsIgnoredUntilTheMonitorStops) {
  Base::details::SetMonitorSleepDivisorForTest(20);
  CTempDir other;
  CVpConfig::ReadConfigFile(other.Path());
  const std::string strOtherFile = other.File("Config_vp.xml");
  std::string strText = ReadFileText(strOtherFile);
  const std::string strFrom = "<nld IsOpen = \"0\" />";
  strText.replace(strText.find(strFrom), strFrom.size(), "<nld IsOpen = \"1\" />");
  ASSERT_TRUE(WriteFileText(strOtherFile, strText));
  CVpConfig::ReadConfigFile(m_tmp.Path());
  ASSERT_EQ(0, Load(CVpConfig::m_iIsOpenNLD));

  CVpConfig::WriteStreamOrLogCreateThread(m_tmp.Path());
  CVpConfig::WriteStreamOrLogCreateThread(other.Path());
  WaitPasses(3);
  EXPECT_EQ(0, Load(CVpConfig::m_iIsOpenNLD));

  CVpConfig::WriteStreamOrLogDelThread();
  CVpConfig::WriteStreamOrLogDelThread();  // a second stop does nothing
  CVpConfig::WriteStreamOrLogCreateThread(other.Path());
  EXPECT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iIsOpenNLD) == 1; }));
}

TEST_F(VpConfigMonitorTest, RewriteReachesTheMonitoredFileEvenAfterOtherReads) {
  // The host reads another directory while the monitor runs: the rewrite still turns the
  // switch off in the file the monitor follows, so it does not come back on.
  Base::details::SetMonitorSleepDivisorForTest(20);
  CTempDir other;
  CVpConfig::WriteStreamOrLogCreateThread(m_tmp.Path());
  WriteSwitchOn(1);
  ASSERT_TRUE(WaitUntil([] { return Load(CVpConfig::m_iIsWriteWholeStream) == 1; }));
  CVpConfig::ReadConfigFile(other.Path());
  Store(CVpConfig::m_iIsWriteWholeStream, 1);
  CVpConfig::ReviseWriteStreamOrLogConfig();
  EXPECT_EQ("0", FileSwitch());
  WaitPasses(3);
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
}

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "Base/FileUtil.h"
#include "Base/VpConfig.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleName.h"
#include "tests/support/Platform.h"
#include "tests/Config/VpConfigTestUtil.h"
#include "tests/support/TempDir.h"

using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;
using vpconfigtest::ConfigWith;
using vpconfigtest::Load;
using vpconfigtest::Store;

namespace {

const char* const kTemplateLines[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
    "<config>",
    "<decodeERC ERCLever = \"-1\"  DisplayErrorRate=\"20\" />",
    "<DemuxModel DemuxModel = \"1\" />",
    "<DrawCallbak DrawCallbak = \"1\" />",
    "<DisplayCardMode  IsOpenConfig = \"2\"  DisplayCardMode = \"1\" />",
    "<SendDelaydata IsOpenConfig = \"0\" cycletime = \"120\" />",
    "<BufferSize  playctrl_buffer_size = \"-1\" network_perfor_value = \"-2\" />",
    "<Streamcontrol  StreamControl = \"-1\" />",
    "<DistributionOptimize IsDistributionOptimize = \"1\" />",
    "<WriteWholeStreamOrLog write_whole_stream = \"0\" write_whole_log = \"0\" max_filesize = "
    "\"60\" effectivetime = \"1\" />",
    "<gb35114 IsOpen = \"0\" />",
    "<qualityAnalys IsOpenConfig = \"2\" MediaConfig = \"0\" cycle_time = \"3\" />",
    "<nld IsOpen = \"0\" />",
    "<ConvertToMP4Format ConvertMP4 = \"-1\" />",
    "<RealAdapt IsOpenConfig = \"1\" />",
    "<SetDisplayEngine DisplayEngine =  \"-1\" />",
    "<SetInstanceType InstanceType =  \"-1\" Value =  \"0\" />",
    "<PortRange UdpMinPort = \"-1\" UdpMaxPort = \"-1\" TcpMinPort = \"-1\" TcpMaxPort = \"-1\" />",
    "<ReStartDp ReStartDpIsOpen = \"1\" />",
    "</config>",
};

std::vector<std::string> SplitCrLf(const std::string& strText) {
  std::vector<std::string> lines;
  size_t iStart = 0;
  for (size_t i; (i = strText.find("\r\n", iStart)) != std::string::npos; iStart = i + 2) {
    lines.push_back(strText.substr(iStart, i - iStart));
  }
  EXPECT_EQ(strText.size(), iStart) << "text after the last CR LF";
  return lines;
}

bool IsComment(const std::string& strLine) {
  return strLine.rfind("<!--", 0) == 0 && strLine.size() >= 7 &&
         strLine.compare(strLine.size() - 3, 3, "-->") == 0;
}

class VpConfigReadTest : public ::testing::Test {
 protected:
  void SetUp() override { vpconfigtest::ResetSettings(); }
  void TearDown() override { vpconfigtest::ResetSettings(); }
  std::string Dir() const { return m_tmp.Path(); }
  std::string File() const { return m_tmp.File("Config_vp.xml"); }
  CTempDir m_tmp;
};

}  // namespace

TEST_F(VpConfigReadTest, MissingFileIsWrittenFromTemplateAndReadBack) {
  CVpConfig::ReadConfigFile(Dir());
  const std::string strText = ReadFileText(File());
  ASSERT_FALSE(strText.empty());
  EXPECT_EQ(std::string::npos, strText.find("\n\n"));
  EXPECT_EQ('<', strText[0]) << "no byte-order mark";

  // Template lines in order, each element preceded by its comment(s), nothing else.
  std::vector<std::string> elements;
  int iCommentsBefore = 0;
  std::vector<int> commentsPerElement;
  std::vector<std::string> comments;
  for (const std::string& strLine : SplitCrLf(strText)) {
    EXPECT_EQ(std::string::npos, strLine.find('\n'));
    if (IsComment(strLine)) {
      ++iCommentsBefore;
      comments.push_back(strLine);
      continue;
    }
    elements.push_back(strLine);
    commentsPerElement.push_back(iCommentsBefore);
    iCommentsBefore = 0;
  }
  ASSERT_EQ(std::size(kTemplateLines), elements.size());
  for (size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(kTemplateLines[i], elements[i]);
  for (size_t i = 2; i + 1 < elements.size(); ++i) {
    SCOPED_TRACE(elements[i]);
    EXPECT_EQ(i == 10 ? 2 : 1, commentsPerElement[i]);
  }
  EXPECT_NE(std::string::npos,
            strText.find("<!-- Trigger link log printing and stream saving -->\r\n<!--"));

  // The same call stored what it read: two values differ from the load values, the rest
  // equal them, are refused, or belong to a line the reader does not take.
  EXPECT_EQ(1, Load(CVpConfig::m_iIsOpenDrawCallbak));
  EXPECT_EQ(-1, Load(CVpConfig::m_iIsOpenStreamControl));
  CVpConfig::m_iIsOpenDrawCallbak = 0;
  CVpConfig::m_iIsOpenStreamControl = -2;
  EXPECT_EQ(-1, CVpConfig::m_iERCLever);
  EXPECT_EQ(120, CVpConfig::m_sendDelaydata_cycleTime);
  EXPECT_EQ(-1, CVpConfig::m_iIsOpenConfig_RealAdapt);
  EXPECT_EQ(-1, CVpConfig::m_iDisplayEngine);
  EXPECT_EQ(-1, CVpConfig::m_iInstanceType);
  EXPECT_EQ(0, CVpConfig::m_iValue);
  EXPECT_EQ(3, CVpConfig::m_qualityAnalys_cycleTime);

  // Written once: a later call reads the file as it stands.
  WriteFileText(File(), ConfigWith("<DemuxModel DemuxModel=\"0\" />"));
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(0, CVpConfig::m_iIsOpenDemuxModel);
  EXPECT_EQ(ConfigWith("<DemuxModel DemuxModel=\"0\" />"), ReadFileText(File()));
}

TEST_F(VpConfigReadTest, DefaultFileIsWellFormedForXmllint) {
  CVpConfig::ReadConfigFile(Dir());
  // An independent reader: libxml2's, a program of the POSIX test systems only.
  if (testsupport::kWindows) GTEST_SKIP() << "xmllint is no Windows program";
  testsupport::CChildProcess lint;
  ASSERT_TRUE(lint.Start({"xmllint", "--noout", File()}));
  ASSERT_TRUE(lint.Wait(20000));
  EXPECT_EQ(0, lint.ExitCode());
}

TEST_F(VpConfigReadTest, DefaultFileRoundTripsEveryValueItCarries) {
  // Every value of the default file that the reader takes lands as written, also after the
  // file's values were changed (SendDelaydata sits before BufferSize and spells "cycletime").
  CVpConfig::ReadConfigFile(Dir());
  std::string strText = ReadFileText(File());
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t i = strText.find(from);
    ASSERT_NE(std::string::npos, i) << from;
    strText.replace(i, from.size(), to);
  };
  replace("<SendDelaydata IsOpenConfig = \"0\" cycletime = \"120\" />",
          "<SendDelaydata IsOpenConfig = \"1\" cycletime = \"77\" />");
  replace("ERCLever = \"-1\"", "ERCLever = \"2\"");
  replace("network_perfor_value = \"-2\"", "network_perfor_value = \"12\"");
  replace("<ReStartDp ReStartDpIsOpen = \"1\" />", "<ReStartDp ReStartDpIsOpen = \"0\" />");
  ASSERT_TRUE(WriteFileText(File(), strText));
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(1, CVpConfig::m_iIsOpenConfig_sendDelaydata);
  EXPECT_EQ(77, CVpConfig::m_sendDelaydata_cycleTime);
  EXPECT_EQ(2, CVpConfig::m_iERCLever);
  EXPECT_EQ(12, CVpConfig::m_iNetwork_perfor_value);
  EXPECT_EQ(0, CVpConfig::m_iReStartDpIsOpen);
  // The template's preview line keeps the field at "client configuration".
  EXPECT_EQ(-1, CVpConfig::m_iIsOpenConfig_RealAdapt);
}

TEST_F(VpConfigReadTest, EveryAcceptedValueRule) {
  using C = CVpConfig;
  const int kKeep = 424242;
  struct Case {
    const char* pszLine;
    int* pField;
    int iExpected;  // kKeep: refused
  };
  const Case kCases[] = {
      {"<decodeERC ERCLever=\"4\"/>", &C::m_iERCLever, kKeep},
      {"<decodeERC ERCLever=\"-2\"/>", &C::m_iERCLever, kKeep},
      {"<decodeERC ERCLever=\"3\"/>", &C::m_iERCLever, 3},
      {"<decodeERC ERCLever=\"-1\"/>", &C::m_iERCLever, -1},
      {"<decodeERC DisplayErrorRate=\"101\"/>", &C::m_iDisplayErrorRate, kKeep},
      {"<decodeERC DisplayErrorRate=\"100\"/>", &C::m_iDisplayErrorRate, 100},
      {"<decodeERC DisplayErrorRate=\" 12abc\"/>", &C::m_iDisplayErrorRate, 12},
      {"<decodeERC DisplayErrorRate=\"+7\"/>", &C::m_iDisplayErrorRate, 7},
      {"<DemuxModel/>", &C::m_iIsOpenDemuxModel, 0},
      {"<DemuxModel DemuxModel=\"abc\"/>", &C::m_iIsOpenDemuxModel, 0},
      {"<DemuxModel DemuxModel=\"2\"/>", &C::m_iIsOpenDemuxModel, kKeep},
      {"<DrawCallbak DrawCallbak=\"1\"/>", &C::m_iIsOpenDrawCallbak, 1},
      {"<DrawCallbak DrawCallbak=\"-1\"/>", &C::m_iIsOpenDrawCallbak, kKeep},
      {"<DisplayCardMode IsOpenConfig=\"-1\"/>", &C::m_iIsOpenConfig_displayCardMode, kKeep},
      {"<DisplayCardMode IsOpenConfig=\"99999999999\"/>", &C::m_iIsOpenConfig_displayCardMode,
       INT_MAX},
      {"<DisplayCardMode DisplayCardMode=\"4\"/>", &C::m_iDisplayCardMode, 4},
      {"<DisplayCardMode DisplayCardMode=\"5\"/>", &C::m_iDisplayCardMode, kKeep},
      {"<BufferSize playctrl_buffer_size=\"51199\"/>", &C::m_iPlayctrl_buffer_size, kKeep},
      {"<BufferSize playctrl_buffer_size=\"51200\"/>", &C::m_iPlayctrl_buffer_size, 51200},
      {"<BufferSize playctrl_buffer_size=\"94371840\"/>", &C::m_iPlayctrl_buffer_size, 94371840},
      {"<BufferSize playctrl_buffer_size=\"94371841\"/>", &C::m_iPlayctrl_buffer_size, kKeep},
      {"<BufferSize playctrl_buffer_size=\"-1\"/>", &C::m_iPlayctrl_buffer_size, -1},
      {"<BufferSize network_perfor_value=\"0\"/>", &C::m_iNetwork_perfor_value, kKeep},
      {"<BufferSize network_perfor_value=\"2\"/>", &C::m_iNetwork_perfor_value, kKeep},
      {"<BufferSize network_perfor_value=\"5\"/>", &C::m_iNetwork_perfor_value, kKeep},
      {"<BufferSize network_perfor_value=\"46\"/>", &C::m_iNetwork_perfor_value, kKeep},
      {"<BufferSize network_perfor_value=\"-2\"/>", &C::m_iNetwork_perfor_value, -2},
      {"<BufferSize network_perfor_value=\"-1\"/>", &C::m_iNetwork_perfor_value, -1},
      {"<BufferSize network_perfor_value=\"1\"/>", &C::m_iNetwork_perfor_value, 1},
      {"<BufferSize network_perfor_value=\"6\"/>", &C::m_iNetwork_perfor_value, 6},
      {"<BufferSize network_perfor_value=\"45\"/>", &C::m_iNetwork_perfor_value, 45},
      {"<Streamcontrol StreamControl=\"-3\"/>", &C::m_iIsOpenStreamControl, kKeep},
      {"<Streamcontrol StreamControl=\"2\"/>", &C::m_iIsOpenStreamControl, 2},
      {"<StreamControl StreamControl=\"1\"/>", &C::m_iIsOpenStreamControl, kKeep},
      {"<DistributionOptimize IsDistributionOptimize=\"0\"/>", &C::m_iIsDistributionOptimize, 0},
      {"<WriteWholeStreamOrLog write_whole_stream=\"1\"/>", &C::m_iIsWriteWholeStream, 1},
      {"<WriteWholeStreamOrLog write_whole_stream=\"2\"/>", &C::m_iIsWriteWholeStream, kKeep},
      {"<WriteWholeStreamOrLog write_whole_log=\"1\"/>", &C::m_iIsWriteWholeLog, 1},
      {"<WriteWholeStreamOrLog max_filesize=\"0\"/>", &C::m_iMaxFileSizeWholeStreamOrLog, kKeep},
      {"<WriteWholeStreamOrLog max_filesize=\"2048\"/>", &C::m_iMaxFileSizeWholeStreamOrLog, 2048},
      {"<WriteWholeStreamOrLog effectivetime=\"-1\"/>", &C::m_iXmlEffectiveTimeWholeStreamOrLog,
       kKeep},
      {"<WriteWholeStreamOrLog effectivetime=\"5\"/>", &C::m_iXmlEffectiveTimeWholeStreamOrLog, 5},
      {"<gb35114 IsOpen=\"1\"/>", &C::m_iIsOpenGb35114, 1},
      {"<qualityAnalys IsOpenConfig=\"3\"/>", &C::m_iIsqualityAnalys, kKeep},
      {"<qualityAnalys IsOpenConfig=\"0\"/>", &C::m_iIsqualityAnalys, 0},
      {"<qualityAnalys cycle_time=\"0\"/>", &C::m_qualityAnalys_cycleTime, kKeep},
      {"<qualityAnalys cycle_time=\"7\"/>", &C::m_qualityAnalys_cycleTime, 7},
      {"<qualityAnalys MediaConfig=\"2\"/>", &C::m_iMediaConfig, 2},
      {"<qualityAnalys MediaConfig=\"3\"/>", &C::m_iMediaConfig, kKeep},
      {"<nld IsOpen=\"1\"/>", &C::m_iIsOpenNLD, 1},
      {"<SendDelaydata IsOpenConfig=\"1\"/>", &C::m_sendDelaydata_cycleTime, 0},
      {"<SendDelaydata IsOpenConfig=\"0\"/>", &C::m_sendDelaydata_cycleTime, kKeep},
      {"<SendDelaydata IsOpenConfig=\"0\" cycle_time=\"-5\"/>", &C::m_sendDelaydata_cycleTime, -5},
      {"<SendDelaydata IsOpenConfig=\"0\" cycletime=\"50\"/>", &C::m_sendDelaydata_cycleTime, 50},
      {"<SendDelaydata cycletime=\"50\" cycle_time=\"60\"/>", &C::m_sendDelaydata_cycleTime, 60},
      {"<SendDelaydata IsOpenConfig=\"2\"/>", &C::m_iIsOpenConfig_sendDelaydata, kKeep},
      {"<ConvertToMP4Format ConvertMP4=\"-1\"/>", &C::m_iIsConvertMP4, -1},
      {"<ConvertToMP4Format ConvertMP4=\"1\"/>", &C::m_iIsConvertMP4, 1},
      {"<ConvertToMP4Format ConvertMP4=\"2\"/>", &C::m_iIsConvertMP4, kKeep},
      {"<Adapt RealAdapt=\"0\"/>", &C::m_iIsOpenConfig_RealAdapt, 0},
      {"<Adapt PlayBackAdapt=\"1\"/>", &C::m_iIsOpenConfig_PlayBackAdapt, 1},
      {"<Adapt PlayBackAdapt=\"2\"/>", &C::m_iIsOpenConfig_PlayBackAdapt, kKeep},
      {"<RealAdapt IsOpenConfig=\"0\"/>", &C::m_iIsOpenConfig_RealAdapt, kKeep},
      {"<SetDisplayEngine DisplayEngine=\"3\"/>", &C::m_iDisplayEngine, 3},
      {"<SetDisplayEngine DisplayEngine=\"300\"/>", &C::m_iDisplayEngine, 300},
      {"<SetDisplayEngine DisplayEngine=\"400\"/>", &C::m_iDisplayEngine, 400},
      {"<SetDisplayEngine DisplayEngine=\"-1\"/>", &C::m_iDisplayEngine, kKeep},
      {"<SetInstanceType InstanceType=\"0\" Value=\"5120\"/>", &C::m_iValue, 5242880},
      {"<SetInstanceType InstanceType=\"0\" Value=\"51200\"/>", &C::m_iValue, 52428800},
      {"<SetInstanceType InstanceType=\"0\" Value=\"51201\"/>", &C::m_iValue, kKeep},
      {"<SetInstanceType InstanceType=\"1\" Value=\"30\"/>", &C::m_iValue, 30},
      {"<SetInstanceType InstanceType=\"1\" Value=\"5120\"/>", &C::m_iValue, kKeep},
      {"<SetInstanceType InstanceType=\"-1\" Value=\"6\"/>", &C::m_iValue, kKeep},
      {"<SetInstanceType InstanceType=\"2\"/>", &C::m_iInstanceType, kKeep},
      {"<PortRange UdpMinPort=\"49151\"/>", &C::m_iUdpMinPort, kKeep},
      {"<PortRange UdpMaxPort=\"65535\"/>", &C::m_iUdpMaxPort, 65535},
      {"<PortRange TcpMinPort=\"49152\"/>", &C::m_iTcpMinPort, 49152},
      {"<PortRange TcpMaxPort=\"65536\"/>", &C::m_iTcpMaxPort, kKeep},
      {"<PortRange TcpMaxPort=\"-1\"/>", &C::m_iTcpMaxPort, -1},
      {"<ReStartDp ReStartDpIsOpen=\"0\"/>", &C::m_iReStartDpIsOpen, 0},
      {"<TarnDecode SetTarnDecode=\"0\"/>", &C::m_iTarnDecode, kKeep},
      {"<TarnDecode SetTarnDecode=\"1\"/>", &C::m_iTarnDecode, 1},
      {"<Test ReStartDpErrType=\"6\"/>", &C::m_iReStartDpErrType, 6},
      {"<Test ReStartDpErrType=\"7\"/>", &C::m_iReStartDpErrType, kKeep},
      {"<Test ReStartDpErrType=\"-99999999999\"/>", &C::m_iReStartDpErrType, kKeep},
      {"<StrategyEnable SetStrategyEnable=\"1\"/>", &C::m_iStrategyEnable, 1},
      {"<TimeCorrection SetTimeCorrection=\"0\"/>", &C::s_iTimeCorrection, 0},
      {"<FrameDrag SetFrameDrag=\"1\"/>", &C::s_iFrameDrag, 1},
      {"<FrameDrag SetFrameDrag=\"2\"/>", &C::s_iFrameDrag, kKeep},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLine);
    vpconfigtest::ResetSettings();
    *c.pField = kKeep;
    ASSERT_TRUE(WriteFileText(File(), ConfigWith(c.pszLine)));
    CVpConfig::ReadConfigFile(Dir());
    EXPECT_EQ(c.iExpected, *c.pField);
  }
}

TEST_F(VpConfigReadTest, MissingElementsAndBadFilesChangeNothing) {
  struct Case {
    const char* pszName;
    std::string strText;
  };
  const Case kCases[] = {
      {"other elements only", ConfigWith("<Unknown DemuxModel=\"0\" />")},
      {"no config root",
       "<?xml version=\"1.0\"?><settings><DemuxModel DemuxModel=\"0\"/>"
       "<nld IsOpen=\"1\"/></settings>"},
      {"setting nested too deep", ConfigWith("<group><DemuxModel DemuxModel=\"0\"/></group>")},
      {"unclosed root", "<?xml version=\"1.0\"?><config><DemuxModel DemuxModel=\"0\"/>"},
      {"bad attribute", "<config><DemuxModel DemuxModel=0/><nld IsOpen=\"1\"/></config>"},
      {"trailing garbage", ConfigWith("<DemuxModel DemuxModel=\"0\"/>") + "<more/>"},
      {"empty file", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    vpconfigtest::ResetSettings();
    ASSERT_TRUE(WriteFileText(File(), c.strText));
    CVpConfig::ReadConfigFile(Dir());
    EXPECT_EQ(1, CVpConfig::m_iIsOpenDemuxModel);
    EXPECT_EQ(0, CVpConfig::m_iIsOpenNLD);
    EXPECT_EQ(c.strText, ReadFileText(File())) << "the file is never rewritten";
  }
}

TEST_F(VpConfigReadTest, FileInTheHostsLegacyCodePageIsReadAndRevisedInItsOwnBytes) {
  // A host in a GBK locale writes its comments in GBK and says so in the declaration.
  const std::string strText =
      "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<config>\r\n"
      "<!-- \xC8\xAB\xBE\xD6\xB4\xED\xCE\xF3\xD2\xFE\xB2\xD8 -->\r\n"
      "<DemuxModel DemuxModel = \"0\" />\r\n"
      "<WriteWholeStreamOrLog write_whole_stream = \"1\" write_whole_log = \"1\" />\r\n"
      "</config>\r\n";
  ASSERT_TRUE(WriteFileText(File(), strText));
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(0, CVpConfig::m_iIsOpenDemuxModel);
  EXPECT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
  CVpConfig::ReviseWriteStreamOrLogConfig();
  std::string strRevised = strText;
  strRevised.replace(strRevised.find("write_whole_stream = \"1\""), 24,
                     "write_whole_stream = \"0\"");
  EXPECT_EQ(strRevised, ReadFileText(File()));
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
}

TEST_F(VpConfigReadTest, RemovedElementKeepsLastValueRead) {
  WriteFileText(File(), ConfigWith("<nld IsOpen=\"1\" />\r\n<gb35114 IsOpen=\"1\" />"));
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(1, CVpConfig::m_iIsOpenNLD);
  WriteFileText(File(), ConfigWith("<gb35114 IsOpen=\"0\" />"));
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(1, CVpConfig::m_iIsOpenNLD);
  EXPECT_EQ(0, CVpConfig::m_iIsOpenGb35114);
}

TEST_F(VpConfigReadTest, CapturePathComesFromDirOnEveryCall) {
  const std::string strDir = Dir() + "/a/b/cfg";
  CVpConfig::ReadConfigFile(strDir);  // no such directory: nothing written, path still set
  EXPECT_EQ(testsupport::Joined({Dir() + "/a", "logs", "videoplay"}),
            CVpConfig::m_cWriteStreamOrLogPath);
  EXPECT_EQ(1, CVpConfig::m_iIsOpenDemuxModel);
  EXPECT_EQ(0, CVpConfig::m_iIsOpenDrawCallbak);

  // A trailing separator: the file is found all the same, and the empty last component counts
  // as one of the two cut, so the capture path lies one level deeper.
  WriteFileText(File(), ConfigWith("<nld IsOpen=\"1\" />"));
  CVpConfig::ReadConfigFile(Dir() + "/");
  EXPECT_EQ(1, CVpConfig::m_iIsOpenNLD);
  EXPECT_EQ(testsupport::Joined({Base::GetclippingPath(Dir(), 1), "logs", "videoplay"}),
            CVpConfig::m_cWriteStreamOrLogPath);
  CVpConfig::ReadConfigFile(Dir());
  EXPECT_EQ(testsupport::Joined({Base::GetclippingPath(Dir(), 2), "logs", "videoplay"}),
            CVpConfig::m_cWriteStreamOrLogPath);
}

TEST(VpConfigPathTest, ConfigDirectoriesFollowTheLibrary) {
  const std::string strLibDir = Base::GetLibraryPath(testsupport::LibraryFileName("Base"), 0);
  ASSERT_FALSE(strLibDir.empty());
  std::string strPath = "unchanged";
  CVpConfig::GetConfigFilePath(strPath);
  EXPECT_EQ(strLibDir, strPath);
  strPath = "unchanged";
  CVpConfig::GetDPConfigFilePath(strPath);
  // The build directory is not called "pd", so the same directory comes back.
  EXPECT_EQ(strLibDir, strPath);
}

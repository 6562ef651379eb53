#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/VpConfig.h"
#include "tests/Config/VpConfigTestUtil.h"
#include "tests/support/TempDir.h"

using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;
using vpconfigtest::AttributeInFile;
using vpconfigtest::ConfigWith;
using vpconfigtest::Load;
using vpconfigtest::Store;

namespace {

class VpConfigEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vpconfigtest::ResetSettings();
    CVpConfig::ReadConfigFile(m_tmp.Path());  // writes the default file, remembers the dir
    m_strDefault = ReadFileText(File());
    ASSERT_FALSE(m_strDefault.empty());
  }
  void TearDown() override { vpconfigtest::ResetSettings(); }
  std::string File() const { return m_tmp.File("Config_vp.xml"); }

  // The default text with one attribute value replaced.
  std::string DefaultWith(const std::string& strFrom, const std::string& strTo) const {
    std::string strText = m_strDefault;
    const size_t i = strText.find(strFrom);
    EXPECT_NE(std::string::npos, i) << strFrom;
    if (i != std::string::npos) strText.replace(i, strFrom.size(), strTo);
    return strText;
  }

  CTempDir m_tmp;
  std::string m_strDefault;
};

}  // namespace

TEST_F(VpConfigEditTest, ReviseTurnsTheSwitchOffAndChangesOnlyThatValue) {
  const std::string strOn = DefaultWith("write_whole_stream = \"0\" write_whole_log = \"0\"",
                                        "write_whole_stream = \"1\" write_whole_log = \"1\"");
  ASSERT_TRUE(WriteFileText(File(), strOn));
  CVpConfig::ReadConfigFile(m_tmp.Path());
  ASSERT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));

  CVpConfig::ReviseWriteStreamOrLogConfig();
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
  EXPECT_EQ(DefaultWith("write_whole_stream = \"0\" write_whole_log = \"0\"",
                        "write_whole_stream = \"0\" write_whole_log = \"1\""),
            ReadFileText(File()));
  // No temporary file is left beside it.
  size_t iEntries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_tmp.Path())) {
    (void)entry;
    ++iEntries;
  }
  EXPECT_EQ(1u, iEntries);
}

TEST_F(VpConfigEditTest, ReviseWithSwitchOffOrElementMissingChangesNothing) {
  CVpConfig::ReviseWriteStreamOrLogConfig();  // switch already 0
  EXPECT_EQ(m_strDefault, ReadFileText(File()));

  const std::string strNoElement = ConfigWith("<nld IsOpen=\"1\" />");
  WriteFileText(File(), strNoElement);
  Store(CVpConfig::m_iIsWriteWholeStream, 1);
  CVpConfig::ReviseWriteStreamOrLogConfig();
  EXPECT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
  EXPECT_EQ(strNoElement, ReadFileText(File()));

  // A file that is not well-formed is never rewritten.
  const std::string strBroken = "<config><WriteWholeStreamOrLog write_whole_stream=\"1\">";
  WriteFileText(File(), strBroken);
  CVpConfig::ReviseWriteStreamOrLogConfig();
  EXPECT_EQ(strBroken, ReadFileText(File()));
  EXPECT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
}

TEST_F(VpConfigEditTest, UpdateQualityAnalysTimeWritesOnlyItsTwoValues) {
  CVpConfig::UpdateQualityAnalysTime(0, 2);
  EXPECT_EQ(-1, Load(CVpConfig::m_qualityAnalys_cycleTime));
  EXPECT_EQ(0, CVpConfig::m_iMediaConfig) << "the field follows only the file's reading";
  EXPECT_EQ(DefaultWith("MediaConfig = \"0\" cycle_time = \"3\"",
                        "MediaConfig = \"2\" cycle_time = \"-1\""),
            ReadFileText(File()));
  EXPECT_EQ(-1, CVpConfig::GetCycle_time());

  CVpConfig::UpdateQualityAnalysTime(5, 1);
  EXPECT_EQ(5, CVpConfig::GetCycle_time());
  EXPECT_EQ(DefaultWith("MediaConfig = \"0\" cycle_time = \"3\"",
                        "MediaConfig = \"1\" cycle_time = \"5\""),
            ReadFileText(File()));
}

TEST_F(VpConfigEditTest, UpdateAddsMissingAttributesAndLeavesOtherFilesAlone) {
  const std::string strBare = ConfigWith("<!-- keep me -->\r\n<qualityAnalys\tIsOpenConfig='1'/>");
  WriteFileText(File(), strBare);
  CVpConfig::UpdateQualityAnalysTime(9, 2);
  const std::string strText = ReadFileText(File());
  EXPECT_EQ(ConfigWith("<!-- keep me -->\r\n"
                       "<qualityAnalys\tIsOpenConfig='1' cycle_time=\"9\" MediaConfig=\"2\"/>"),
            strText);
  CVpConfig::ReadConfigFile(m_tmp.Path());
  EXPECT_EQ(9, Load(CVpConfig::m_qualityAnalys_cycleTime));
  EXPECT_EQ(2, CVpConfig::m_iMediaConfig);

  const std::string strNoElement = ConfigWith("<nld IsOpen=\"1\" />");
  WriteFileText(File(), strNoElement);
  Store(CVpConfig::m_qualityAnalys_cycleTime, 4);
  CVpConfig::UpdateQualityAnalysTime(7, 1);
  EXPECT_EQ(strNoElement, ReadFileText(File()));
  EXPECT_EQ(4, CVpConfig::GetCycle_time());
}

TEST_F(VpConfigEditTest, GetCycleTimeKeepsFieldForNonPositiveValues) {
  for (const char* pszValue : {"0", "-4", "abc", ""}) {
    SCOPED_TRACE(pszValue);
    WriteFileText(File(),
                  ConfigWith(std::string("<qualityAnalys cycle_time=\"") + pszValue + "\" />"));
    Store(CVpConfig::m_qualityAnalys_cycleTime, 11);
    EXPECT_EQ(11, CVpConfig::GetCycle_time());
  }
  WriteFileText(File(), ConfigWith("<qualityAnalys cycle_time=\" 8s\" />"));
  EXPECT_EQ(8, CVpConfig::GetCycle_time());
}

TEST_F(VpConfigEditTest, ConcurrentReadersNeverSeeAHalfWrittenFile) {
  // Editors and readers on several threads: every reading finds a whole file, so the setting
  // that only a half-written file would lose never changes.
  Store(CVpConfig::m_iIsOpenNLD, 0);
  const std::string strDir = m_tmp.Path();
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([] {
      for (int i = 1; i <= 50; ++i) CVpConfig::UpdateQualityAnalysTime(i, i % 3);
    });
    threads.emplace_back([strDir] {
      for (int i = 0; i < 50; ++i) {
        CVpConfig::ReadConfigFile(strDir);
        EXPECT_EQ(1, Load(CVpConfig::m_iIsOpenDrawCallbak));
        EXPECT_GT(CVpConfig::GetCycle_time(), 0);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ("1", AttributeInFile(ReadFileText(File()), "DrawCallbak", "DrawCallbak"));
}

TEST_F(VpConfigEditTest, ReviseOfAUtf16FileTurnsTheSwitchOffAndKeepsItUtf16) {
  // The default file as a host may have saved it: UTF-16 with a byte order mark.
  std::string strOn = DefaultWith("write_whole_stream = \"0\"", "write_whole_stream = \"1\"");
  const std::string strDeclared = "encoding=\"UTF-8\"";
  const size_t iDeclared = strOn.find(strDeclared);
  ASSERT_NE(std::string::npos, iDeclared);
  strOn.replace(iDeclared, strDeclared.size(), "encoding=\"UTF-16\"");
  auto utf16 = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
      bytes += c;
      bytes += '\0';
    }
    return bytes;
  };
  ASSERT_TRUE(WriteFileText(File(), utf16(strOn)));
  CVpConfig::ReadConfigFile(m_tmp.Path());
  ASSERT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));

  CVpConfig::ReviseWriteStreamOrLogConfig();
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
  std::string strOff = m_strDefault;
  strOff.replace(iDeclared, strDeclared.size(), "encoding=\"UTF-16\"");
  EXPECT_EQ(utf16(strOff), ReadFileText(File()));
  // The next reading finds the switch off, so capture does not start again.
  CVpConfig::ReadConfigFile(m_tmp.Path());
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
}

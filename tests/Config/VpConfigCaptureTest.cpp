/*
 * Exercises stream capture in CVpConfig against real files in a temporary directory. Reading the
 * settings file sets the static switch and capture folder; GetMp4FileName then opens a file and
 * enters its handle in FileHandleMap, WriteMp4File appends and counts bytes, and CloseMp4File or
 * CloseAllMp4File ends it. Switch, folder and map are shared by all objects, so the fixture resets
 * them around each test. A write past the size cap turns the switch off both in memory and in the
 * settings file, which is why tests look at both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/VpConfig.h"
#include "tests/support/ChildProcess.h"
#include "platform/tilo.h"
#include "tests/Config/VpConfigTestUtil.h"
#include "tests/support/ReturnsOnItsOwn.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;
using vpconfigtest::AttributeInFile;
using vpconfigtest::Load;
using vpconfigtest::Store;

using testsupport::Joined;

namespace {

// Formats a time the way capture names carry it. The year counts from 1900 and the month from 0,
// hence the additions, and microseconds are cut to milliseconds, so 999999 becomes 999. Every
// field is zero-padded to a fixed width, so comparing two stamps as strings compares their times.
std::string LocalStamp(int64_t iNow) {
  TILO_ExpTime t{};
  TILO_ExpTimeFromTimeLocal(iNow, &t);
  char sz[32];
  TILO_Sprintf_s(sz, sizeof(sz), "%4d-%02d-%02dT%02d%02d%02d.%03d", t.tm_year + 1900, t.tm_mon + 1,
                 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_usec / 1000);
  return sz;
}

// "dddd-dd-ddTdddddd.ddd"
bool IsStamp(const std::string& strText) {
  const std::string strShape = "dddd-dd-ddTdddddd.ddd";
  // Comparing the sizes first keeps the index valid in both strings below.
  if (strText.size() != strShape.size()) return false;
  for (size_t i = 0; i < strShape.size(); ++i) {
    const bool bDigit = strText[i] >= '0' && strText[i] <= '9';
    // A 'd' in the shape asks for a digit, and other characters must match exactly. Ranges are not
    // checked, so 99 passes as a month.
    if (strShape[i] == 'd' ? !bDigit : strText[i] != strShape[i]) return false;
  }
  return true;
}

// Settings in <tmp>/a/b, so captures land in <tmp>/logs/videoplay/record.
class VpConfigCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vpconfigtest::ResetSettings();
    fs::create_directories(ConfigDir());
    // The directory is still empty, and this first reading leaves a settings file in it for the
    // edit below. The second reading then picks up the changed switch.
    CVpConfig::ReadConfigFile(ConfigDir());
    std::string strText = ReadFileText(ConfigFile());
    const std::string strFrom = "write_whole_stream = \"0\"";
    // If the text is missing, find gives npos and replace throws std::out_of_range, so a changed
    // file format fails the setup instead of leaving capture switched off.
    strText.replace(strText.find(strFrom), strFrom.size(), "write_whole_stream = \"1\"");
    ASSERT_TRUE(WriteFileText(ConfigFile(), strText));
    CVpConfig::ReadConfigFile(ConfigDir());
    ASSERT_EQ(1, Load(CVpConfig::m_iIsWriteWholeStream));
    ASSERT_EQ(Joined({m_tmp.Path(), "logs", "videoplay"}), CVpConfig::m_cWriteStreamOrLogPath);
  }
  void TearDown() override {
    // The handle map is static and outlives the test. Closing here also comes before m_tmp, a
    // member, is destroyed.
    CVpConfig::CloseAllMp4File();
    vpconfigtest::ResetSettings();
  }
  std::string ConfigDir() const { return m_tmp.Path() + "/a/b"; }
  std::string ConfigFile() const { return ConfigDir() + "/Config_vp.xml"; }
  std::string RecordDir() const { return Joined({m_tmp.Path(), "logs", "videoplay", "record"}); }
  // Reads the switch from the file on disk, to be compared with the value held in memory.
  std::string FileSwitch() const {
    return AttributeInFile(ReadFileText(ConfigFile()), "WriteWholeStreamOrLog",
                           "write_whole_stream");
  }

  CTempDir m_tmp;
};

}  // namespace

TEST_F(VpConfigCaptureTest, NamesCarryKindStreamAndLocalOpeningTime) {
  struct Case {
    int iKind;
    const char* pszPrefix;
  };
  for (const Case& c : {Case{1, ""}, Case{2, "pd_"}}) {
    SCOPED_TRACE(c.iKind);
    CVpConfig capture;
    // Taken before and after the opening, so the stamp in the name must lie between the two.
    const std::string strBefore = LocalStamp(TILO_TimeNow());
    ASSERT_TRUE(capture.GetMp4FileName("cam01", c.iKind));
    const std::string strAfter = LocalStamp(TILO_TimeNow());
    const std::string strPath = capture.m_szFileName;
    EXPECT_TRUE(fs::is_regular_file(strPath));
    // For kind 1 the last part is empty and Joined leaves just a trailing separator, so the stream
    // name follows the folder directly.
    const std::string strPrefix = Joined({RecordDir(), c.pszPrefix}) + "cam01_";
    ASSERT_EQ(strPrefix, strPath.substr(0, strPrefix.size()));
    const std::string strStamp = strPath.substr(strPrefix.size(), strBefore.size());
    EXPECT_TRUE(IsStamp(strStamp)) << strStamp;
    EXPECT_LE(strBefore, strStamp);
    EXPECT_GE(strAfter, strStamp);
    EXPECT_EQ(".mp4", strPath.substr(strPrefix.size() + strStamp.size()));
    EXPECT_NE(INVALID_HANDLE_VALUE, capture.GetFileHandle());
    // The map leads from the open handle back to its object, which CloseAllMp4File depends on.
    EXPECT_EQ(&capture, CVpConfig::FileHandleMap.at(capture.GetFileHandle()));
    EXPECT_FALSE(capture.GetIsExistHead());
    EXPECT_EQ(0, capture.CloseMp4File());
  }
  CVpConfig capture;
  EXPECT_FALSE(capture.GetMp4FileName("cam01", 3));
}

TEST_F(VpConfigCaptureTest, RefusedWhenOffOrNameLeavesTheDirectory) {
  CVpConfig capture;
  // Either kind of slash and any ".." is refused, even in "x..y", which could not leave the
  // directory by itself.
  for (const char* pszName : {"../escape", "a/b", "a\\b", "..", "x..y"}) {
    SCOPED_TRACE(pszName);
    EXPECT_FALSE(capture.GetMp4FileName(pszName, 1));
    EXPECT_EQ(INVALID_HANDLE_VALUE, capture.GetFileHandle());
  }
  EXPECT_FALSE(fs::exists(m_tmp.Path() + "/logs/videoplay/escape_"));
  EXPECT_TRUE(CVpConfig::FileHandleMap.empty());

  Store(CVpConfig::m_iIsWriteWholeStream, 0);
  EXPECT_FALSE(capture.GetMp4FileName("cam01", 1));
  // Covers the refusals above as well: none of them got as far as creating the capture folder.
  EXPECT_FALSE(fs::exists(m_tmp.Path() + "/logs"));
}

TEST_F(VpConfigCaptureTest, WritesCountBytesAndTypeTwoBeforeHeadBecomesHead) {
  CVpConfig capture;
  char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(-1, capture.WriteMp4File(1, data, 4, 1)) << "no file yet";
  ASSERT_TRUE(capture.GetMp4FileName("cam", 1));
  // Type 2 data arriving before a head takes the head's place. It must not be written a second
  // time as data, so the size is 3 and not 6.
  EXPECT_EQ(3, capture.WriteMp4File(2, data, 3, 0));  // before any head: written once, as head
  EXPECT_TRUE(capture.GetIsExistHead());
  EXPECT_EQ(3, capture.m_iFileSize);
  EXPECT_EQ(4, capture.WriteMp4File(2, data + 3, 4, 0));
  EXPECT_EQ(2, capture.WriteMp4File(1, data + 7, 2, 0));
  // An unknown type is refused and adds nothing to the size, which stays at 3 + 4 + 2 = 9.
  EXPECT_EQ(-1, capture.WriteMp4File(3, data, 1, 0));
  EXPECT_EQ(9, capture.m_iFileSize);
  const std::string strPath = capture.m_szFileName;
  EXPECT_EQ(0, capture.CloseMp4File());
  EXPECT_EQ(0, capture.m_iFileSize);
  EXPECT_EQ("012345678", ReadFileText(strPath));
  EXPECT_EQ(strPath, capture.m_szFileName) << "the name stays after closing";
  EXPECT_EQ(-1, capture.WriteMp4File(2, data, 1, 0)) << "closed";
  // Closing again without an open file counts as success.
  EXPECT_EQ(0, capture.CloseMp4File());
}

TEST_F(VpConfigCaptureTest, SizeCapTurnsSwitchOffOnlyPastTheLimit) {
  struct Case {
    int iMaxMegabytes;
    __int64 iSize;
    int iCheckSize;
    bool bTurnsOff;
    int iType = 1;
  };
  // The cap is in units of 1048576 bytes: 60 * 1048576 = 62914560. Exactly that size is still
  // allowed and one byte more turns the switch off. In these rows the cap applies where iCheckSize
  // is 1, not where it is 0 or 2.
  const Case kCases[] = {
      {60, 62914560, 1, false},
      {60, 62914561, 1, true},
      {60, 62914561, 0, false},
      {60, 5000000000LL, 2, false},
      {2048, 2147483648LL, 1, false},  // the 32-bit product would be negative
      {2048, 2147483649LL, 1, true},
      {4096, 3000000000LL, 1, false},  // a file beyond 2 GB still counts up to its cap
      // The cap is checked before the block's type: an unknown type is refused all the same.
      {60, 62914561, 1, true, 3},
      {60, 62914560, 1, false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.iMaxMegabytes) + " MB, " + std::to_string(c.iSize) + ", type " +
                 std::to_string(c.iType));
    // An earlier row may have turned the switch off in memory and on disk, so both are set back
    // before the next one.
    Store(CVpConfig::m_iIsWriteWholeStream, 1);
    std::string strText = ReadFileText(ConfigFile());
    const size_t i = strText.find("write_whole_stream = \"0\"");
    // The digit stands at offset 22, after the 18 letters of the name, the three characters of " =
    // " and the quote.
    if (i != std::string::npos) strText.replace(i + 22, 1, "1");
    ASSERT_TRUE(WriteFileText(ConfigFile(), strText));
    Store(CVpConfig::m_iMaxFileSizeWholeStreamOrLog, c.iMaxMegabytes);

    CVpConfig capture;
    ASSERT_TRUE(capture.GetMp4FileName("cap", 1));
    // Set by hand, so that sizes of several gigabytes need no such file.
    capture.m_iFileSize = c.iSize;
    char head[2] = {'h', 'd'};
    const bool bKnownType = c.iType == 1;
    EXPECT_EQ(bKnownType ? 2 : -1, capture.WriteMp4File(c.iType, head, 2, c.iCheckSize))
        << "the block is still written";
    EXPECT_EQ(c.iSize + (bKnownType ? 2 : 0), capture.m_iFileSize);
    EXPECT_EQ(c.bTurnsOff ? 0 : 1, Load(CVpConfig::m_iIsWriteWholeStream));
    EXPECT_EQ(c.bTurnsOff ? "0" : "1", FileSwitch());
    // The block that crosses the cap is still written, and the refusal begins with the next one.
    EXPECT_EQ(c.bTurnsOff ? -1 : 2, capture.WriteMp4File(2, head, 2, 0));
    EXPECT_EQ(0, capture.CloseMp4File());
  }
}

TEST_F(VpConfigCaptureTest, HostHoldingTheSettingsLockMayCallEveryFunction) {
  // A host reads the capture folder under configFileMutex, as it must while other threads
  // read settings, and opens and writes capture files while it holds the lock.
  const std::string strDir = ConfigDir();
  auto* pCapture = new CVpConfig;  // leaked when a call deadlocks: a blocked thread uses it
  std::string strFolder;
  int iCycle = 0;
  ASSERT_TRUE(testsupport::ReturnsOnItsOwn([&, pCapture, strDir] {
    // Held until the lambda ends, so each call below has to work on a thread that already owns the
    // lock.
    TILO_Guard guard(&CVpConfig::configFileMutex);
    strFolder = CVpConfig::m_cWriteStreamOrLogPath;
    CVpConfig::ReadConfigFile(strDir);
    if (!pCapture->GetMp4FileName("held", 1)) return;
    pCapture->m_iFileSize = 62914561;  // past the cap: the write rewrites the settings file
    pCapture->WriteMp4File(1, const_cast<char*>("hd"), 2, 1);
    CVpConfig::ReviseWriteStreamOrLogConfig();
    CVpConfig::UpdateQualityAnalysTime(5, 1);
    iCycle = CVpConfig::GetCycle_time();
    pCapture->CloseMp4File();
  })) << "a call blocked on the lock its own thread holds";
  EXPECT_EQ(RecordDir(), Joined({strFolder, "record"}));
  // The 6 stands for the separator and the five characters of "held_".
  EXPECT_EQ(Joined({RecordDir(), "held_"}),
            std::string(pCapture->m_szFileName).substr(0, RecordDir().size() + 6));
  // The oversized file turned the switch off in memory and on disk, so the settings were really
  // rewritten while the lock was held.
  EXPECT_EQ(0, Load(CVpConfig::m_iIsWriteWholeStream));
  EXPECT_EQ("0", FileSwitch());
  EXPECT_EQ(5, iCycle);
  delete pCapture;
}

TEST_F(VpConfigCaptureTest, CloseAllClosesEveryRegisteredFile) {
  CVpConfig captures[3];
  std::vector<void*> handles;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(captures[i].GetMp4FileName("cam" + std::to_string(i), 1 + i % 2));
    // Saved because closing resets the handle in each object, and the check below needs the old
    // values.
    handles.push_back(captures[i].GetFileHandle());
  }
  EXPECT_EQ(3u, CVpConfig::FileHandleMap.size());
  CVpConfig::CloseAllMp4File();
  EXPECT_TRUE(CVpConfig::FileHandleMap.empty());
  for (const CVpConfig& c : captures) EXPECT_EQ(INVALID_HANDLE_VALUE, c.m_hFile);
  // A second close must report an error, which proves that the first really released the handle
  // and did not just forget it.
  for (void* h : handles) EXPECT_NE(0, TILO_CloseFile(h)) << "already closed";

  // An object that opened a second file without closing is registered twice; closing all
  // must not trip over the entry its own close removes.
  CVpConfig twice;
  ASSERT_TRUE(twice.GetMp4FileName("one", 1));
  void* hFirst = twice.GetFileHandle();
  // Opening again replaces the object's handle without closing the first one. The map now has two
  // entries for the same object.
  ASSERT_TRUE(twice.GetMp4FileName("two", 1));
  CVpConfig::CloseAllMp4File();
  EXPECT_EQ(INVALID_HANDLE_VALUE, twice.GetFileHandle());
  // The object no longer knows its first handle, so the test removes the entry and closes the file
  // itself. Erasing a key that is already gone does nothing.
  CVpConfig::FileHandleMap.erase(hFirst);
  TILO_CloseFile(hFirst);

  CVpConfig copy;
  copy = captures[0];
  EXPECT_STREQ(captures[0].m_szFileName, copy.m_szFileName);
}

TEST_F(VpConfigCaptureTest, RecordDirectoryThatCannotBeCreatedFailsTheOpen) {
  // A plain file stands where a directory is needed, so the record folder below it cannot be
  // created.
  ASSERT_TRUE(WriteFileText(m_tmp.Path() + "/blocker", "a file"));
  CVpConfig::m_cWriteStreamOrLogPath = m_tmp.Path() + "/blocker/videoplay";
  CVpConfig capture;
  EXPECT_FALSE(capture.GetMp4FileName("cam", 1));
  EXPECT_EQ(INVALID_HANDLE_VALUE, capture.GetFileHandle());
  EXPECT_TRUE(CVpConfig::FileHandleMap.empty());
}

TEST_F(VpConfigCaptureTest, FullDiskMakesWritesFailWithoutCrash) {
  // /dev/full refuses every write with "no space left".
  if (testsupport::kWindows) GTEST_SKIP() << "/dev/full is a device of Linux";
  CVpConfig capture;
  // The handle is set directly, past GetMp4FileName, so it is not in the map and has to be closed
  // by hand at the end.
  capture.m_hFile = TILO_OpenFile("/dev/full", TILO_FOPEN_WRITE, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, capture.m_hFile);
  char data[64] = {};
  EXPECT_EQ(-1, capture.WriteMp4File(1, data, sizeof(data), 1));
  EXPECT_EQ(-1, capture.WriteMp4File(2, data, sizeof(data), 1)) << "as head: failed";
  // With a head already present, a failed type 2 write returns 0, the number of bytes written,
  // whereas a failed head returns -1. A caller has to treat both as a failure.
  capture.m_bIsExistHead = true;
  EXPECT_EQ(0, capture.WriteMp4File(2, data, sizeof(data), 1));
  EXPECT_EQ(0, capture.m_iFileSize);
  EXPECT_EQ(0, TILO_CloseFile(capture.m_hFile));
}

TEST_F(VpConfigCaptureTest, FullTmpfsStopsGrowthWithoutCrash) {
  const std::string strMount = m_tmp.Path() + "/small";
  fs::create_directories(strMount);
  testsupport::CChildProcess mount;
  // Start, Wait and the exit code are tested in this order, so a mount that did not start is not
  // waited for.
  if (!mount.Start({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", strMount}) ||
      !mount.Wait(10000) || mount.ExitCode() != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  CVpConfig::m_cWriteStreamOrLogPath = strMount + "/videoplay";
  {
    // The inner scope ends the capture before the unmount, since an open file would keep the file
    // system busy.
    CVpConfig capture;
    ASSERT_TRUE(capture.GetMp4FileName("full", 1));
    std::vector<char> block(16 * 1024, 'x');
    EXPECT_EQ(16 * 1024, capture.WriteMp4File(1, block.data(), 16 * 1024, 1));
    int iLast = 0;
    // The head and eight more blocks of 16 KB come to 144 KB on a disk of 64 KB, so the last write
    // cannot be complete.
    for (int i = 0; i < 8; ++i) iLast = capture.WriteMp4File(2, block.data(), 16 * 1024, 1);
    EXPECT_LT(iLast, 16 * 1024) << "the disk filled up";
    EXPECT_LE(capture.m_iFileSize, 64 * 1024);
    EXPECT_EQ(0, capture.CloseMp4File());
  }
  testsupport::CChildProcess umount;
  ASSERT_TRUE(umount.Start({"umount", strMount}));
  EXPECT_TRUE(umount.Wait(10000));
}

TEST_F(VpConfigCaptureTest, OpeningWhileAnotherThreadReadsSettingsIsRaceFree) {
  // The capture path is rewritten by every reading of another directory; a capture thread
  // opening files meanwhile sees one whole path or the other.
  const std::string strOtherDir = m_tmp.Path() + "/x/y/z";
  fs::create_directories(strOtherDir);
  // The copy carries the enabled switch, so whichever directory was read last, opening a capture
  // stays allowed.
  fs::copy_file(ConfigFile(), strOtherDir + "/Config_vp.xml");
  const std::string strFirst = Joined({RecordDir(), ""});
  // The capture folder lies two levels above the settings directory, so <tmp>/x/y/z leads to
  // <tmp>/x/logs.
  const std::string strSecond = Joined({m_tmp.Path() + "/x", "logs", "videoplay", "record", ""});
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) CVpConfig::ReadConfigFile(i % 2 ? strOtherDir : ConfigDir());
  });
  for (int i = 0; i < 200; ++i) {
    CVpConfig capture;
    ASSERT_TRUE(capture.GetMp4FileName("race", 1));
    const std::string strPath = capture.m_szFileName;
    // rfind with position 0 tests for a prefix. A path mixed from both folders would match
    // neither.
    EXPECT_TRUE(strPath.rfind(strFirst, 0) == 0 || strPath.rfind(strSecond, 0) == 0) << strPath;
    EXPECT_EQ(0, capture.CloseMp4File());
  }
  // The reader uses locals of this test by reference, so it must end before they go out of scope.
  reader.join();
}

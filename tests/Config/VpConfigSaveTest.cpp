// How settings and capture files reach the disk: the permission bits of new files under the
// process's umask, and saves in a folder the process may not write. Each case runs in a peer
// process: the umask, and the user a read-only folder refuses, belong to the whole process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/VpConfig.h"
#include "tests/support/ChildProcess.h"
#include "tests/Config/VpConfigTestUtil.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;
using vpconfigtest::AttributeInFile;
using vpconfigtest::Load;

namespace {

std::string Replaced(std::string strText, const std::string& strFrom, const std::string& strTo) {
  const size_t i = strText.find(strFrom);
  if (i != std::string::npos) strText.replace(i, strFrom.size(), strTo);
  return strText;
}

std::string SwitchOf(const std::string& strFile) {
  return AttributeInFile(ReadFileText(strFile), "WriteWholeStreamOrLog", "write_whole_stream");
}

unsigned Mode(const std::string& strPath) {
  return static_cast<unsigned>(fs::status(strPath).permissions() & fs::perms::all);
}

// Runs the peer under prefix and gives its exit code (-1 when it did not run to its end).
int RunPeer(const std::vector<std::string>& prefix, const std::string& strName,
            const std::vector<std::string>& args) {
  testsupport::CChildProcess child;
  if (!testsupport::StartPeerUnder(child, prefix, strName, args)) return -1;
  if (!child.Wait(30000)) {
    child.Kill();
    return -1;
  }
  return child.ExitCode();
}

}  // namespace

// args: settings dir, existing file to save. Writes the default file, opens a capture file,
// and saves into a file that exists already.
BASE_TEST_PEER(SaveUnderUmask) {
  if (args.size() != 1) return 2;
  const std::string strDir = args[0];
  CVpConfig::ReadConfigFile(strDir);  // writes the default file
  const std::string strFile = strDir + "/Config_vp.xml";
  if (!WriteFileText(strFile, Replaced(ReadFileText(strFile), "write_whole_stream = \"0\"",
                                       "write_whole_stream = \"1\""))) {
    return 3;
  }
  CVpConfig::ReadConfigFile(strDir);
  CVpConfig capture;
  if (!capture.GetMp4FileName("cam", 1)) return 4;
  if (capture.CloseMp4File() != 0) return 5;
  const std::string strOld = strDir + "/old/Config_vp.xml";
  fs::create_directories(strDir + "/old");
  fs::copy_file(strFile, strOld);
  fs::permissions(strOld, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CVpConfig::ReadConfigFile(strDir + "/old");
  CVpConfig::UpdateQualityAnalysTime(7, 1);  // a save into the file that exists
  return AttributeInFile(ReadFileText(strOld), "qualityAnalys", "cycle_time") == "7" ? 0 : 6;
}

TEST(VpConfigSaveTest, NewFilesHonourTheUmaskAndSavesKeepTheMode) {
  struct Case {
    const char* pszUmask;
    unsigned iFile;
    unsigned iFolder;
  };
  if (testsupport::kWindows) GTEST_SKIP() << "permission bits and the umask are POSIX notions";
  const Case kCases[] = {{"077", 0600, 0700}, {"002", 0664, 0775}, {"022", 0644, 0755}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszUmask);
    CTempDir tmp;
    const std::string strDir = tmp.Path() + "/a/b";
    fs::create_directories(strDir);
    ASSERT_EQ(0,
              RunPeer({"/bin/sh", "-c", std::string("umask ") + c.pszUmask + "; exec \"$@\"", "sh"},
                      "SaveUnderUmask", {strDir}));
    EXPECT_EQ(c.iFile, Mode(strDir + "/Config_vp.xml")) << "the default settings file";
    const std::string strRecord = tmp.Path() + "/logs/videoplay/record";
    EXPECT_EQ(c.iFolder, Mode(strRecord));
    EXPECT_EQ(c.iFolder, Mode(tmp.Path() + "/logs/videoplay"));
    for (const auto& entry : fs::directory_iterator(strRecord)) {
      EXPECT_EQ(c.iFile, Mode(entry.path().string())) << "the capture file";
    }
    EXPECT_EQ(0640u, Mode(strDir + "/old/Config_vp.xml")) << "a save keeps the file's mode";
  }
}

// args: settings dir. Reads the switch on, turns it off, reads the file again.
BASE_TEST_PEER(ReviseInReadOnlyFolder) {
  if (args.size() != 1) return 2;
  CVpConfig::ReadConfigFile(args[0]);
  if (Load(CVpConfig::m_iIsWriteWholeStream) != 1) return 3;
  CVpConfig::ReviseWriteStreamOrLogConfig();
  if (Load(CVpConfig::m_iIsWriteWholeStream) != 0) return 4;
  CVpConfig::ReadConfigFile(args[0]);
  return Load(CVpConfig::m_iIsWriteWholeStream) == 0 ? 0 : 5;  // 5: the file kept "1"
}

TEST(VpConfigSaveTest, SaveInAFolderThatRefusesNewFilesRewritesTheFileInPlace) {
  if (testsupport::kWindows) GTEST_SKIP() << "the folder is refused to another POSIX user";
  CTempDir tmp;
  const std::string strDir = tmp.Path() + "/cfg";
  fs::create_directories(strDir);
  CVpConfig::ReadConfigFile(strDir);
  const std::string strFile = strDir + "/Config_vp.xml";
  const std::string strOn =
      Replaced(ReadFileText(strFile), "write_whole_stream = \"0\"", "write_whole_stream = \"1\"");
  ASSERT_TRUE(WriteFileText(strFile, strOn));
  const fs::perms kAllRead = fs::perms::owner_read | fs::perms::group_read |
                             fs::perms::others_read | fs::perms::owner_exec |
                             fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(tmp.Path(), kAllRead | fs::perms::owner_write);
  fs::permissions(strDir, kAllRead);  // nobody may add an entry
  fs::permissions(strFile, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                              fs::perms::others_exec));  // anybody may write
  // A process whose rights ignore the folder's bits (root) runs the peer as another user.
  std::vector<std::string> prefix;
  if (WriteFileText(strDir + "/probe", "x")) {
    fs::remove(strDir + "/probe");
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run as another user";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  EXPECT_EQ(0, RunPeer(prefix, "ReviseInReadOnlyFolder", {strDir}));
  EXPECT_EQ("0", SwitchOf(strFile));
  EXPECT_EQ(Replaced(strOn, "write_whole_stream = \"1\"", "write_whole_stream = \"0\""),
            ReadFileText(strFile))
      << "only the switch changed";
  EXPECT_EQ(1, std::distance(fs::directory_iterator(strDir), fs::directory_iterator()))
      << "no temporary file left";
  fs::permissions(strDir, fs::perms::owner_all, fs::perm_options::add);
}

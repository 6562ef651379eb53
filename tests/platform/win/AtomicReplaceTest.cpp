// The save over an existing file on Windows: whatever the replace call reports, the old or the
// new content stays under the file's name (or, where neither can be put back, both stay beside
// it), and a replace that is refused but leaves the file writable ends in an in-place rewrite.
// The failures the file system cannot be made to give on demand come from a stand-in for
// ReplaceFileA that moves the files as Microsoft documents each failure leaves them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/VpConfig.h"
#include "platform/WholeFile.h"
#include "platform/win/UniqueHandle.h"
#include "platform/win/WholeFileReplace.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using Base::platform::CAtomicFileWriter;
using Base::platform::CUniqueHandle;
using Base::platform::ReplaceFileAtomically;
using testsupport::CTempDir;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

constexpr char kName[] = "Config_vp.xml";
// Longer than the new content, so that an in-place rewrite must cut the file's end.
constexpr char kOld[] = "<config><a x=\"1\" /></config>";
constexpr char kNew[] = "<config/>";

// What the stand-in does before it reports its error.
enum class Outcome {
  kNothingMoved,         // 1175 and "any other error": both files keep their names
  kDocumented1176,       // with a backup name as 1175; without one the replaced file is gone
  kReplacedRemoved,      // 1176 as without a backup name, although one was given
  kReplacedToBackup,     // 1177: the replaced file under the backup name (or another name)
  kBackupThenNameTaken,  // 1177, and a folder takes the file's name before anything can be undone
  kBackupAndHeldNew,     // 1177, with the replacement held open without delete sharing
  kSwappedAnyway,        // a failure reported after the whole swap was done
};

struct CStandIn {
  Outcome eOutcome = Outcome::kNothingMoved;
  DWORD dwError = ERROR_SUCCESS;
  int iCalls = 0;
  std::string strReplacement;  // the temporary file, as the stand-in was given it
  std::string strBackup;       // the backup name it was given (empty for none)
  CUniqueHandle held;
};
CStandIn g_standIn;

// Moves the replaced file away from its name: to the backup name when there is one, else to a
// name of the system's own choosing.
void MoveReplacedAway(LPCSTR pszReplaced, LPCSTR pszBackup) {
  const std::string strTo =
      pszBackup != nullptr ? std::string(pszBackup) : std::string(pszReplaced) + ".rf~";
  ::MoveFileExA(pszReplaced, strTo.c_str(), MOVEFILE_REPLACE_EXISTING);
}

BOOL WINAPI FailingReplace(LPCSTR pszReplaced, LPCSTR pszReplacement, LPCSTR pszBackup, DWORD,
                           LPVOID, LPVOID) {
  ++g_standIn.iCalls;
  g_standIn.strReplacement = pszReplacement;
  g_standIn.strBackup = pszBackup != nullptr ? pszBackup : "";
  switch (g_standIn.eOutcome) {
    case Outcome::kNothingMoved:
      break;
    case Outcome::kDocumented1176:
      if (pszBackup == nullptr) ::DeleteFileA(pszReplaced);
      break;
    case Outcome::kReplacedRemoved:
      ::DeleteFileA(pszReplaced);
      break;
    case Outcome::kReplacedToBackup:
      MoveReplacedAway(pszReplaced, pszBackup);
      break;
    case Outcome::kBackupThenNameTaken:
      MoveReplacedAway(pszReplaced, pszBackup);
      ::CreateDirectoryA(pszReplaced, nullptr);
      break;
    case Outcome::kBackupAndHeldNew:
      MoveReplacedAway(pszReplaced, pszBackup);
      g_standIn.held.Reset(::CreateFileA(pszReplacement, GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
      break;
    case Outcome::kSwappedAnyway:
      MoveReplacedAway(pszReplaced, pszBackup);
      ::MoveFileExA(pszReplacement, pszReplaced, 0);
      break;
  }
  ::SetLastError(g_standIn.dwError);
  return FALSE;
}

// Puts the stand-in in ReplaceFileA's place for one test.
class CReplaceStandIn {
 public:
  CReplaceStandIn(Outcome eOutcome, DWORD dwError) {
    g_standIn = CStandIn();
    g_standIn.eOutcome = eOutcome;
    g_standIn.dwError = dwError;
    Base::platform::details::SetReplaceFileForTesting(&FailingReplace);
  }
  ~CReplaceStandIn() {
    Base::platform::details::SetReplaceFileForTesting(nullptr);
    ReleaseHeld();
  }
  CReplaceStandIn(const CReplaceStandIn&) = delete;
  CReplaceStandIn& operator=(const CReplaceStandIn&) = delete;
  static void ReleaseHeld() { g_standIn.held.Reset(); }
};

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

bool CommitOver(const std::string& strPath, const std::string& strBytes) {
  CAtomicFileWriter writer;
  return writer.Open(strPath) && writer.Write(strBytes.data(), strBytes.size()) && writer.Commit();
}

struct Case {
  const char* pszWhat;
  Outcome eOutcome;
  DWORD dwError;
  bool bCommitted;       // what Commit gives
  int iErrno;            // errno after a failed Commit
  const char* pszAfter;  // the file's content after Commit
  bool bSaved;           // what ReplaceFileAtomically gives
  const char* pszSaved;  // the file's content after it
};

const Case kCases[] = {
    {"1175, the replaced file held without delete sharing", Outcome::kNothingMoved,
     ERROR_UNABLE_TO_REMOVE_REPLACED, false, EBUSY, kOld, true, kNew},
    {"1176 as documented", Outcome::kDocumented1176, ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, EBUSY,
     kOld, true, kNew},
    {"1176, the replaced file gone", Outcome::kReplacedRemoved, ERROR_UNABLE_TO_MOVE_REPLACEMENT,
     true, 0, kNew, true, kNew},
    {"1177, the replaced file under the backup name", Outcome::kReplacedToBackup,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 0, kNew, true, kNew},
    {"sharing violation", Outcome::kNothingMoved, ERROR_SHARING_VIOLATION, false, EBUSY, kOld, true,
     kNew},
    {"access denied", Outcome::kNothingMoved, ERROR_ACCESS_DENIED, false, EACCES, kOld, true, kNew},
    {"disk full", Outcome::kNothingMoved, ERROR_DISK_FULL, false, ENOSPC, kOld, false, kOld},
    {"invalid parameter after the replaced file moved", Outcome::kReplacedToBackup,
     ERROR_INVALID_PARAMETER, true, 0, kNew, true, kNew},
    {"failure reported after the swap", Outcome::kSwappedAnyway, ERROR_GEN_FAILURE, true, 0, kNew,
     true, kNew},
};

}  // namespace

TEST(AtomicReplaceWinTest, EveryReplaceFailureKeepsOneContentUnderTheName) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    CTempDir dir;
    const std::string strPath = dir.File(kName);
    ASSERT_TRUE(WriteFileText(strPath, kOld));
    {
      CReplaceStandIn standIn(c.eOutcome, c.dwError);
      errno = 0;
      EXPECT_EQ(c.bCommitted, CommitOver(strPath, kNew));
      if (!c.bCommitted) {
        EXPECT_EQ(c.iErrno, errno);
      }
      EXPECT_EQ(1, g_standIn.iCalls);
    }
    EXPECT_EQ(c.pszAfter, ReadFileText(strPath));
    EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));

    ASSERT_TRUE(WriteFileText(strPath, kOld));
    {
      CReplaceStandIn standIn(c.eOutcome, c.dwError);
      EXPECT_EQ(c.bSaved, ReplaceFileAtomically(strPath, kNew));
    }
    EXPECT_EQ(c.pszSaved, ReadFileText(strPath));
    EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));
  }
}

TEST(AtomicReplaceWinTest, BothContentsStayWhenNeitherCanTakeTheName) {
  // The writer alone, and the whole save, which then writes nothing in place either.
  for (const bool bWhole : {false, true}) {
    SCOPED_TRACE(bWhole ? "ReplaceFileAtomically" : "CAtomicFileWriter");
    CTempDir dir;
    const std::string strPath = dir.File(kName);
    ASSERT_TRUE(WriteFileText(strPath, kOld));
    CReplaceStandIn standIn(Outcome::kBackupThenNameTaken, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    errno = 0;
    EXPECT_FALSE(bWhole ? ReplaceFileAtomically(strPath, kNew) : CommitOver(strPath, kNew));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(kNew, ReadFileText(g_standIn.strReplacement));
    ASSERT_FALSE(g_standIn.strBackup.empty());
    EXPECT_EQ(kOld, ReadFileText(g_standIn.strBackup));
    EXPECT_TRUE(std::filesystem::is_directory(strPath));
    EXPECT_EQ(3u, Entries(dir.Path()).size());
  }
}

TEST(AtomicReplaceWinTest, OldContentReturnsWhenTheNewCannotBeMovedIn) {
  CTempDir dir;
  const std::string strPath = dir.File(kName);
  ASSERT_TRUE(WriteFileText(strPath, kOld));
  {
    CReplaceStandIn standIn(Outcome::kBackupAndHeldNew, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    errno = 0;
    EXPECT_FALSE(CommitOver(strPath, kNew));
    EXPECT_EQ(EBUSY, errno);
    EXPECT_EQ(kOld, ReadFileText(strPath));
    EXPECT_FALSE(std::filesystem::exists(g_standIn.strBackup));
    // The held temporary file cannot go while it is held; nothing else is left.
    CReplaceStandIn::ReleaseHeld();
    ::DeleteFileA(g_standIn.strReplacement.c_str());
    EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));

    EXPECT_TRUE(ReplaceFileAtomically(strPath, kNew));
    EXPECT_EQ(kNew, ReadFileText(strPath));
  }
  CReplaceStandIn::ReleaseHeld();
  ::DeleteFileA(g_standIn.strReplacement.c_str());
  EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));
}

TEST(AtomicReplaceWinTest, FileHeldWithoutDeleteSharingIsRewrittenInPlace) {
  CTempDir dir;
  const std::string strPath = dir.File(kName);
  ASSERT_TRUE(WriteFileText(strPath, kOld));
  // Another program that has the file open to read and write, sharing both but not deletion.
  CUniqueHandle other(::CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(other.IsValid());

  // What the system itself reports for a replace of the held file.
  {
    const std::string strReplacement = dir.File("control.new");
    ASSERT_TRUE(WriteFileText(strReplacement, "control"));
    const std::string strBackup = dir.File("control.bak");
    ::SetLastError(ERROR_SUCCESS);
    const BOOL bReplaced =
        ::ReplaceFileA(strPath.c_str(), strReplacement.c_str(), strBackup.c_str(),
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    const DWORD dwError = ::GetLastError();
    EXPECT_FALSE(bReplaced);
    // Windows documents 1175 for a replaced file it cannot delete; Wine's replace renames the
    // file first and so meets the sharing violation itself.
    EXPECT_TRUE(dwError == ERROR_UNABLE_TO_REMOVE_REPLACED || dwError == ERROR_SHARING_VIOLATION)
        << "ReplaceFileA reported " << dwError;
    RecordProperty("ReplaceFileAError", std::to_string(dwError));
    EXPECT_EQ(kOld, ReadFileText(strPath));
    EXPECT_FALSE(std::filesystem::exists(strBackup));
    ::DeleteFileA(strReplacement.c_str());
  }

  errno = 0;
  EXPECT_FALSE(CommitOver(strPath, kNew));
  EXPECT_EQ(EBUSY, errno);
  EXPECT_EQ(kOld, ReadFileText(strPath));
  EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));

  EXPECT_TRUE(ReplaceFileAtomically(strPath, kNew));
  EXPECT_EQ(kNew, ReadFileText(strPath));
  EXPECT_EQ(std::vector<std::string>{kName}, Entries(dir.Path()));
  other.Reset();
  EXPECT_EQ(kNew, ReadFileText(strPath));
}

namespace {

// Gives the file a last-write time iHoursAgo hours before now.
void AgeFile(const std::string& strPath, int iHoursAgo) {
  CUniqueHandle file(::CreateFileA(strPath.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.IsValid());
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(iHoursAgo) * 3600ULL * 10000000ULL;
  const FILETIME then{t.LowPart, t.HighPart};
  ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &then));
}

}  // namespace

// A save ended between the replace's two renames leaves the name missing, the old content under
// a backup name and the new one (perhaps not whole) under a temporary name. The last content
// saved whole takes the name again, so that the next read finds the settings and does not put
// the defaults in their place.
TEST(AtomicReplaceWinTest, ReplaceCutShortBetweenItsRenamesIsPutBack) {
  CTempDir dir;
  const std::string strTarget = dir.File(kName);
  ASSERT_TRUE(WriteFileText(strTarget + ".bak.older1", kNew));
  ASSERT_NO_FATAL_FAILURE(AgeFile(strTarget + ".bak.older1", 48));
  ASSERT_TRUE(WriteFileText(strTarget + ".bak.newer2", kOld));
  ASSERT_NO_FATAL_FAILURE(AgeFile(strTarget + ".bak.newer2", 1));
  ASSERT_TRUE(WriteFileText(strTarget + ".tmp.cut3", "<config><a x="));
  EXPECT_TRUE(Base::platform::RestoreInterruptedReplace(strTarget));
  EXPECT_EQ(kOld, ReadFileText(strTarget));
  // The name is taken now: nothing more is moved.
  EXPECT_FALSE(Base::platform::RestoreInterruptedReplace(strTarget));
  EXPECT_EQ(kOld, ReadFileText(strTarget));
  EXPECT_EQ(kNew, ReadFileText(strTarget + ".bak.older1"));
  CTempDir empty;
  EXPECT_FALSE(Base::platform::RestoreInterruptedReplace(empty.File(kName)));
  EXPECT_FALSE(std::filesystem::exists(empty.File(kName)));
}

TEST(AtomicReplaceWinTest, SettingsReadAfterACutShortSaveAreTheSavedOnes) {
  CTempDir dir;
  const std::string strTarget = dir.File(kName);
  const std::string saved =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n<max_filesize value=\"77\" "
      "/>\r\n</config>\r\n";
  ASSERT_TRUE(WriteFileText(strTarget + ".bak.cut1", saved));
  CVpConfig::ReadConfigFile(dir.Path());
  EXPECT_EQ(saved, ReadFileText(strTarget)) << "the defaults took the settings' place";
}

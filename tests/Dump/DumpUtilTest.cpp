// The crash-time helpers in process: local time without the C library, and retention.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "Base/DumpUtil.h"
#include "Base/TimeUtil.h"
#include "Dump/DumpUtilInternal.h"
#include "platform/CrashHandler.h"
#include "tests/support/PinSignature.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// The exported settings functions exactly as clients compile against them.
BASE_PIN_SIGNATURE(void (*)(bool), Base::DumpUtil::SetDumpParam);
BASE_PIN_SIGNATURE(void (*)(const char*), Base::DumpUtil::SetDumpPath);
BASE_PIN_SIGNATURE(void (*)(bool, int), Base::DumpUtil::SetDumpNumber);
BASE_PIN_SIGNATURE(void (*)(), Base::DumpUtil::RunCrashHandler);

namespace {

// Formats the same moments with FormatDumpTime and with TimeUtil and wants equal text. The zones
// cover a fixed offset, summer time, offsets that are not whole hours, a half-hour summer shift in
// Lord Howe, and a rule spelled out in TZ itself.
TEST(DumpTimeTest, MatchesTimeUtilAcrossZoneChanges) {
  const char* kZones[] = {"UTC0",
                          "Europe/Berlin",
                          "Asia/Kolkata",
                          "America/St_Johns",
                          "Australia/Lord_Howe",
                          "CET-1CEST,M3.5.0,M10.5.0/3"};
  const std::time_t now = std::time(nullptr);
  for (const char* pszZone : kZones) {
    SCOPED_TRACE(pszZone);
    setenv("TZ", pszZone, 1);
    // Must follow setenv in each round: the clock is prepared for the zone that TZ names at this
    // moment, and the loop below relies on it.
    Base::details::PrepareDumpClock();
    // Two years of hours from now, at odd seconds, pass every change of offset.
    for (std::time_t t = now; t < now + 2 * 366 * 86400; t += 3600 + 7) {
      // 14 digits, YYYYMMDDhhmmss, and the terminating zero.
      char szStamp[15];
      Base::details::FormatDumpTime(t, szStamp);
      // ASSERT ends the test at the first wrong stamp; a wrong offset would otherwise be reported
      // for many of the roughly 17,500 moments tried per zone.
      ASSERT_EQ(Base::TimeUtil::TimeT2StrShortDatetime(t), szStamp) << t;
    }
  }
}

// A time before 1970 is not turned into a date, yet the stamp keeps its full width of 14 digits,
// so a name built from it keeps its shape.
TEST(DumpTimeTest, NegativeTimeGivesZeros) {
  char szStamp[15];
  Base::details::FormatDumpTime(-1, szStamp);
  EXPECT_STREQ("00000000000000", szStamp);
}

TEST(RemoveOldDumpsTest, FilesOfTheSameTimeCountOnce) {
  testsupport::CTempDir dir;
  // Taken once and set on both files, so that their times are exactly equal; two separate writes
  // could differ by a fraction of a second.
  const auto t = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* pszName : {"a.dmp", "b.dmp"}) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.File(pszName), "x"));
    fs::last_write_time(dir.File(pszName), t);
  }
  // Keeping 0 removes the one dump counted for this time. Which of the two that is depends on the
  // order of the directory listing, so the check below adds up the survivors and names neither.
  Base::details::RemoveOldDumps(0, dir.Path().c_str());
  // The first one listed is the dump of that time; the other takes no part.
  EXPECT_EQ(1, fs::exists(dir.File("a.dmp")) + fs::exists(dir.File("b.dmp")));
}

// A count of -3 acts like 0: the only dump in the folder goes.
TEST(RemoveOldDumpsTest, MissingFolderIsCreatedAndNegativeKeepDeletesAll) {
  testsupport::CTempDir dir;
  Base::details::RemoveOldDumps(2, dir.File("new").c_str());
  EXPECT_TRUE(fs::is_directory(dir.File("new")));
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("new/x.dmp"), "x"));
  Base::details::RemoveOldDumps(-3, dir.File("new").c_str());
  EXPECT_FALSE(fs::exists(dir.File("new/x.dmp")));
}

}  // namespace

namespace {

TEST(BuildDumpPathTest, FolderAndNameFollowTheModeAndTheExecutablePath) {
  // The expected names hold a literal local time, so the zone is fixed here and does not depend on
  // the machine or on the zone an earlier test left in TZ.
  setenv("TZ", "UTC0", 1);
  Base::details::PrepareDumpClock();
  testsupport::CTempDir dir;
  const std::string tmp = dir.Path();
  const int64_t t = 1728522123;  // 2024-10-10 01:02:03 UTC
  struct Case {
    std::string exe;
    bool bFull;
    std::string path;
    std::string expected;
  };
  // A small dump goes into a "log" folder below the set path, or below the executable's folder
  // when the path is empty; the full dump goes straight into the set path. Of the file name only
  // the ending ".exe" is dropped, so "vp.player" stays whole.
  const Case kCases[] = {
      {tmp + "/App/Client.exe", false, "", tmp + "/App/log/Dump_Client_20241010010203.dmp"},
      // Either separator ends the folder; "\" is not one on Linux, but a Windows path is cut.
      {tmp + "\\Client.exe", false, "", tmp + "/log/Dump_Client_20241010010203.dmp"},
      {tmp + "/App/vp.player", false, "", tmp + "/App/log/Dump_vp.player_20241010010203.dmp"},
      {tmp + "/App/Client", false, tmp + "/D", tmp + "/D/log/Dump_Client_20241010010203.dmp"},
      {tmp + "/App/Client", true, tmp + "/F", tmp + "/F/Dump_Client_20241010010203.dmp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.exe);
    Base::details::DumpCrashSettings settings;
    settings.bFullDump = c.bFull;
    std::snprintf(settings.szPath, sizeof(settings.szPath), "%s", c.path.c_str());
    char szOut[4096];
    ASSERT_TRUE(Base::details::BuildDumpPath(settings, c.exe.c_str(), t, szOut, sizeof(szOut)));
    EXPECT_EQ(c.expected, szOut);
    // The folder exists afterwards (one level is created, as the base folder must exist).
    EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path()));
  }
}

TEST(BuildDumpPathTest, TooLongFolderWritesNoDump) {
  Base::details::DumpCrashSettings settings;
  // The flag alone must refuse the dump: there is no falling back to the executable's folder,
  // although the path given would offer one.
  settings.bPathUsable = false;
  // Starts as "x" so that the check below proves the failure empties the buffer and does not just
  // leave it untouched.
  char szOut[4096] = "x";
  EXPECT_FALSE(Base::details::BuildDumpPath(settings, "/opt/App/Client", 0, szOut, sizeof(szOut)));
  EXPECT_STREQ("", szOut);
  // A path that does not fit the caller's buffer is no path either.
  Base::details::DumpCrashSettings settingsFine;
  std::snprintf(settingsFine.szPath, sizeof(settingsFine.szPath), "/tmp");
  // Even without a "log" folder, "/tmp/Dump_Client_", 14 digits and ".dmp" make 35 characters, so
  // 20 bytes cannot hold the name.
  char szSmall[20] = "x";
  EXPECT_FALSE(
      Base::details::BuildDumpPath(settingsFine, "/opt/App/Client", 0, szSmall, sizeof(szSmall)));
  EXPECT_STREQ("", szSmall);
}

// CreateDumpFile takes the wanted path and writes back the one it really opened. A taken name gets
// "_1", "_2" and so on before the extension; existing files and links must come through unchanged.
TEST(CreateDumpFileTest, TakenNamesAreLeftAloneAndTheNextFreeOneIsUsed) {
  struct Case {
    const char* pszLabel;
    std::vector<std::string> files;  // taken by regular files
    bool bLink;                      // Dump_C_1.dmp is a link to the file "target"
    bool bTarget;                    // the link's target exists
    const char* pszExpected;
  };
  // A link counts as a taken name even when its target does not exist: following it would create a
  // file at a place the link chose.
  const Case kCases[] = {
      {"free", {}, false, true, "Dump_C_1.dmp"},
      {"file", {"Dump_C_1.dmp"}, false, true, "Dump_C_1_1.dmp"},
      {"file and first other", {"Dump_C_1.dmp", "Dump_C_1_1.dmp"}, false, true, "Dump_C_1_2.dmp"},
      {"link", {}, true, true, "Dump_C_1_1.dmp"},
      {"link to nothing", {}, true, false, "Dump_C_1_1.dmp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszLabel);
    testsupport::CTempDir dir;
    if (c.bTarget) {
      ASSERT_TRUE(testsupport::WriteFileText(dir.File("target"), "target"));
    }
    if (c.bLink) fs::create_symlink(dir.File("target"), dir.File("Dump_C_1.dmp"));
    for (const std::string& name : c.files) {
      ASSERT_TRUE(testsupport::WriteFileText(dir.File(name), "taken"));
    }
    char szPath[4096];
    std::snprintf(szPath, sizeof(szPath), "%s", dir.File("Dump_C_1.dmp").c_str());
    const int iFile = Base::details::CreateDumpFile(szPath, sizeof(szPath));
    ASSERT_GE(iFile, 0);
    ASSERT_EQ(4, ::write(iFile, "MDMP", 4));
    // Closed before the content is read back by path.
    Base::platform::SafeCloseFile(iFile);
    EXPECT_EQ(dir.File(c.pszExpected), szPath);
    EXPECT_EQ("MDMP", testsupport::ReadFileText(szPath));
    // Exactly read and write for the owner: a dump holds process memory, so group and others get
    // no access.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(szPath).permissions());
    for (const std::string& name : c.files) {
      EXPECT_EQ("taken", testsupport::ReadFileText(dir.File(name))) << name;
    }
    // For the link to nothing this shows that no target was created through the link.
    EXPECT_EQ(c.bTarget, fs::exists(dir.File("target")));
    if (c.bTarget) {
      EXPECT_EQ("target", testsupport::ReadFileText(dir.File("target")));
    }
  }
}

// The plain name and the suffixes 1 to 99 are the 100 names tried. With all of them taken the
// result is -1, and the count of 100 entries shows that no D_100.dmp appeared.
TEST(CreateDumpFileTest, NoFileWhenEveryNameIsTaken) {
  testsupport::CTempDir dir;
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("D.dmp"), "taken"));
  for (int i = 1; i < 100; ++i) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.File("D_" + std::to_string(i) + ".dmp"), "taken"));
  }
  char szPath[4096];
  std::snprintf(szPath, sizeof(szPath), "%s", dir.File("D.dmp").c_str());
  EXPECT_EQ(-1, Base::details::CreateDumpFile(szPath, sizeof(szPath)));
  EXPECT_EQ(100u, static_cast<size_t>(
                      std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator())));
}

TEST(DumpSettingsTest, CrashCopyFollowsTheSettersAndIsNeverTorn) {
  Base::details::DumpCrashSettings copy;
  // Reads the defaults of process-wide settings, so this has to come before the first setter call
  // in the process; the tests above fill in settings objects of their own.
  Base::details::ReadDumpCrashSettings(&copy);
  EXPECT_FALSE(copy.bFullDump);
  EXPECT_EQ(1, copy.iCountFull);
  EXPECT_EQ(3, copy.iCountSmall);
  EXPECT_STREQ("", copy.szPath);

  Base::DumpUtil::SetDumpParam(true);
  // The flag picks the count: false changes the one for small dumps, and the full count stays 1.
  Base::DumpUtil::SetDumpNumber(false, 7);
  Base::DumpUtil::SetDumpPath("/d1");
  // A null path is ignored; "/d1" set just before stays in force.
  Base::DumpUtil::SetDumpPath(nullptr);
  Base::details::ReadDumpCrashSettings(&copy);
  EXPECT_TRUE(copy.bFullDump);
  EXPECT_EQ(1, copy.iCountFull);
  EXPECT_EQ(7, copy.iCountSmall);
  EXPECT_STREQ("/d1", copy.szPath);

  // The two paths differ in length and in letter, so a mixture of an old and a new one matches
  // neither.
  const std::string longA(3000, 'a');
  const std::string shortB(10, 'b');
  std::atomic<bool> bStop{false};
  std::thread writer([&] {
    for (int i = 0; !bStop.load(); ++i)
      Base::DumpUtil::SetDumpPath((i % 2 ? longA : shortB).c_str());
  });
  for (int i = 0; i < 2000; ++i) {
    Base::details::ReadDumpCrashSettings(&copy);
    const std::string path = copy.szPath;
    // "/d1" is still a valid answer until the writer thread has made its first call.
    const bool bKnown = path == "/d1" || path == longA || path == shortB;
    // The one other result allowed is an empty path marked unusable, which tells the crash code
    // that it has no path to use.
    if (!bKnown && !(path.empty() && !copy.bPathUsable)) {
      ADD_FAILURE() << "torn path of " << path.size() << " characters";
      // Leaves only the loop, so that the writer is still stopped and joined below; destroying a
      // joinable std::thread ends the process.
      break;
    }
  }
  bStop = true;
  writer.join();
}

}  // namespace

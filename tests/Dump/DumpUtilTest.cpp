// The crash-time helpers in process: local time without the C library, and retention.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Base/TimeUtil.h"
#include "Util/DumpUtilInternal.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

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
    Base::details::PrepareDumpClock();
    // Two years of hours from now, at odd seconds, pass every change of offset.
    for (std::time_t t = now; t < now + 2 * 366 * 86400; t += 3600 + 7) {
      char szStamp[15];
      Base::details::FormatDumpTime(t, szStamp);
      ASSERT_EQ(Base::TimeUtil::TimeT2StrShortDatetime(t), szStamp) << t;
    }
  }
}

TEST(DumpTimeTest, NegativeTimeGivesZeros) {
  char szStamp[15];
  Base::details::FormatDumpTime(-1, szStamp);
  EXPECT_STREQ("00000000000000", szStamp);
}

TEST(RemoveOldDumpsTest, FilesOfTheSameTimeCountOnce) {
  testsupport::CTempDir dir;
  const auto t = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* pszName : {"a.dmp", "b.dmp"}) {
    ASSERT_TRUE(testsupport::WriteFileText(dir.File(pszName), "x"));
    fs::last_write_time(dir.File(pszName), t);
  }
  Base::details::RemoveOldDumps(0, dir.Path().c_str());
  // The first one listed is the dump of that time; the other takes no part.
  EXPECT_EQ(1, fs::exists(dir.File("a.dmp")) + fs::exists(dir.File("b.dmp")));
}

TEST(RemoveOldDumpsTest, MissingFolderIsCreatedAndNegativeKeepDeletesAll) {
  testsupport::CTempDir dir;
  Base::details::RemoveOldDumps(2, dir.File("new").c_str());
  EXPECT_TRUE(fs::is_directory(dir.File("new")));
  ASSERT_TRUE(testsupport::WriteFileText(dir.File("new/x.dmp"), "x"));
  Base::details::RemoveOldDumps(-3, dir.File("new").c_str());
  EXPECT_FALSE(fs::exists(dir.File("new/x.dmp")));
}

}  // namespace

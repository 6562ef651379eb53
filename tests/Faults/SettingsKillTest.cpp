// Settings saves whose process is killed at a random point: the default file being written by
// ReadConfigFile, ReviseWriteStreamOrLogConfig and UpdateQualityAnalysTime. Afterwards
// Config_vp.xml holds exactly the bytes of the state before some save or after it, never a
// mixture, a part or nothing (when there was a file); a save made afterwards works, and leaves
// no temporary file of the killed one behind.
//
// In a folder that refuses the replace, saves rewrite the file in place, which is not atomic:
// that figure is printed on its own line and not held to 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "Base/VpConfig.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kFileName[] = "Config_vp.xml";

// Sets the value of attribute in the first element named element (its text "<element "); false
// when either is missing.
bool SetValue(std::string& text, const std::string& element, const std::string& attribute,
              const std::string& value) {
  const size_t iElement = text.find("<" + element + " ");
  if (iElement == std::string::npos) return false;
  const size_t iEnd = text.find("/>", iElement);
  const std::string key = attribute + " = \"";
  const size_t iKey = text.find(key, iElement);
  if (iKey == std::string::npos || iKey > iEnd) return false;
  const size_t iValue = iKey + key.size();
  const size_t iQuote = text.find('"', iValue);
  text.replace(iValue, iQuote - iValue, value);
  return true;
}

// The value of attribute in element, empty when missing.
std::string GetValue(const std::string& text, const std::string& element,
                     const std::string& attribute) {
  const size_t iElement = text.find("<" + element + " ");
  if (iElement == std::string::npos) return "";
  const size_t iEnd = text.find("/>", iElement);
  const std::string key = attribute + " = \"";
  const size_t iKey = text.find(key, iElement);
  if (iKey == std::string::npos || iKey > iEnd) return "";
  const size_t iValue = iKey + key.size();
  const size_t iQuote = text.find('"', iValue);
  return iQuote == std::string::npos ? "" : text.substr(iValue, iQuote - iValue);
}

// The file as a state of the saver: the start text with the three values the saves change.
std::string StateText(std::string start, int iWhole, int iCycle, int iMedia) {
  SetValue(start, "WriteWholeStreamOrLog", "write_whole_stream", std::to_string(iWhole));
  SetValue(start, "qualityAnalys", "cycle_time", std::to_string(iCycle));
  SetValue(start, "qualityAnalys", "MediaConfig", std::to_string(iMedia));
  return start;
}

// The saver: args folder, ready marker, first cycle. It reads the file (writing the default
// one when it is missing), turns the whole-stream switch off in the file, then saves new
// reporting periods one after another until it is killed.
BASE_TEST_PEER(FaultSettingsSaver) {
  const std::string dir = args.at(0);
  CVpConfig::ReadConfigFile(dir);
  testsupport::WriteFileText(args.at(1), "1");
  CVpConfig::ReviseWriteStreamOrLogConfig();
  const int iFirst = std::atoi(args.at(2).c_str());
  for (int k = 1;; ++k) CVpConfig::UpdateQualityAnalysTime(iFirst + k, (iFirst + k) % 3);
}

class CSettingsKillScenario {
 public:
  // bRefusingFolder: the folder refuses new files to the saver (the in-place fallback).
  explicit CSettingsKillScenario(bool bRefusingFolder)
      : m_bRefusing(bRefusingFolder),
        m_random(faults::MakeRandom(bRefusingFolder ? "settings-kill/in-place"
                                                    : "settings-kill/replace")),
        m_dir(m_work.File("settings")),
        m_markers(m_work.File("markers")) {
    fs::create_directories(m_dir);
    fs::create_directories(m_markers);
    // The default file, as the library writes it.
    testsupport::CTempDir scratch;
    CVpConfig::ReadConfigFile(scratch.Path());
    m_strDefault = testsupport::ReadFileText(scratch.File(kFileName));
  }
  ~CSettingsKillScenario() {
    std::error_code ec;
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
  }

  // Empty when the scenario can run here, else why not.
  std::string Unavailable() const {
    if (m_strDefault.empty()) return "the library wrote no default settings file";
    if (m_bRefusing && testsupport::kWindows) return "no folder that refuses new files here";
    return "";
  }

  faults::CFigures Run(uint64_t iShortCycles) {
    faults::CBudget budget(iShortCycles);
    while (budget.More(m_figures.iCycles) && m_strStopped.empty()) {
      Cycle(m_figures.iCycles);
      ++m_figures.iCycles;
    }
    return m_figures;
  }

  // Why the run stopped early, empty when it did not.
  const std::string& Stopped() const { return m_strStopped; }

  std::string Note() const {
    return "killed while the default file was missing " + std::to_string(m_iMissingStarts) +
           ", states seen after the kills: start " + std::to_string(m_iSeenStart) + ", later " +
           std::to_string(m_iSeenLater) + ", put back by the next read " +
           std::to_string(m_iPutBack) + ", temporary files left " + std::to_string(m_iTemporaries);
  }

 private:
  std::string File() const { return (fs::path(m_dir) / kFileName).string(); }

  void Cycle(uint64_t iCycle) {
    const int iFirst = static_cast<int>(iCycle % 100000) * 10 + 10;
    const bool bMissing = !m_bRefusing && faults::Uniform(m_random, 0, 4) == 0;
    std::string start;
    if (bMissing) {
      ++m_iMissingStarts;
      std::error_code ec;
      fs::remove(File(), ec);
      start = m_strDefault;
    } else {
      start = StateText(m_strDefault, 1, iFirst, iFirst % 3);
      AllowNewFiles(true);
      if (!testsupport::WriteFileText(File(), start)) {
        ADD_FAILURE() << "cannot write " << File();
        return;
      }
      AllowNewFiles(false);
    }
    const std::string marker = (fs::path(m_markers) / ("ready-" + std::to_string(iCycle))).string();
    testsupport::CChildProcess saver;
    const std::vector<std::string> args = {m_dir, marker, std::to_string(iFirst)};
    const bool bStarted =
        m_bRefusing && IsRoot()
            ? testsupport::StartPeerUnder(
                  saver, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                  "FaultSettingsSaver", args)
            : testsupport::StartPeer(saver, "FaultSettingsSaver", args);
    ASSERT_TRUE(bStarted);
    // The kill point: at a random time after the saver has read the file, or now and then
    // before, while it may still write the default file.
    if (!bMissing || faults::Uniform(m_random, 0, 1) == 0) {
      faults::WaitFor([&] { return testsupport::ReadFileText(marker) == "1" || saver.Wait(0); },
                      std::chrono::seconds(30));
      if (saver.HasExited() && testsupport::ReadFileText(marker) != "1") {
        m_strStopped = "the saver ended before it read the file (exit code " +
                       std::to_string(saver.ExitCode()) + ")";
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(faults::Uniform(m_random, 0, 8000)));
    saver.Kill();
    ++m_figures.iFaults;
    Check(start, bMissing, iFirst);
    LaterSave(iCycle);
  }

  void Check(const std::string& start, bool bMissing, int iFirst) {
    std::error_code ec;
    if (!fs::exists(File(), ec)) {
      if (bMissing) return;
      // A save ended between the two renames of the Windows replace leaves the name empty and
      // the old content beside it: the next read must put that back, not write the defaults.
      CVpConfig::ReadConfigFile(m_dir);
      if (!fs::exists(File(), ec)) {
        ++m_figures.iLost;  // the file that was there is gone
        return;
      }
      ++m_iPutBack;
    }
    const std::string bytes = testsupport::ReadFileText(File());
    const int iWhole =
        std::atoi(GetValue(bytes, "WriteWholeStreamOrLog", "write_whole_stream").c_str());
    const int iCycle = std::atoi(GetValue(bytes, "qualityAnalys", "cycle_time").c_str());
    const int iMedia = std::atoi(GetValue(bytes, "qualityAnalys", "MediaConfig").c_str());
    const bool bStartState = bytes == start;
    // After the revise (or on the default file, where the switch is off) each update k leaves
    // cycle iFirst + k and media (iFirst + k) % 3.
    const bool bLaterState = iWhole == 0 && iCycle > iFirst && iMedia == iCycle % 3 &&
                             bytes == StateText(start, 0, iCycle, iMedia);
    const bool bRevised = !bMissing && bytes == StateText(start, 0, iFirst, iFirst % 3);
    if (bStartState) {
      ++m_iSeenStart;
    } else if (bLaterState || bRevised) {
      ++m_iSeenLater;
    } else {
      ++m_figures.iLost;  // a mixture, a part, or nothing where there was a file
    }
  }

  // A save after the kill must work, and no temporary file of the killed save may be left
  // once it has.
  void LaterSave(uint64_t iCycle) {
    const int iValue = 7000000 + static_cast<int>(iCycle % 1000000);
    if (!m_bRefusing) {
      CVpConfig::ReadConfigFile(m_dir);
      CVpConfig::UpdateQualityAnalysTime(iValue, 1);
      const std::string bytes = testsupport::ReadFileText(File());
      if (GetValue(bytes, "qualityAnalys", "cycle_time") != std::to_string(iValue)) {
        ++m_figures.iLost;  // the later save tripped over what the killed one left
      }
    }
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir, ec)) {
      if (entry.path().filename() == kFileName) continue;
      ++m_iTemporaries;
      std::printf("[left behind] %s, %ju bytes\n", entry.path().string().c_str(),
                  static_cast<uintmax_t>(entry.file_size(ec)));
      if (!m_bRefusing) ++m_figures.iLeaked;
      fs::remove(entry.path(), ec);
    }
  }

  // The refusing folder lets nobody but root add files; its settings file stays writable.
  void AllowNewFiles(bool bAllow) {
    if (!m_bRefusing) return;
    std::error_code ec;
    fs::permissions(m_dir,
                    bAllow
                        ? fs::perms::all
                        : (fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec),
                    ec);
    fs::permissions(File(), fs::perms::all, ec);
    fs::permissions(m_markers, fs::perms::all, ec);
  }

  static bool IsRoot() {
#if defined(_WIN32)
    return false;
#else
    return ::geteuid() == 0;
#endif
  }

  bool m_bRefusing;
  std::mt19937_64 m_random;
  testsupport::CTempDir m_work;
  std::string m_dir;
  std::string m_markers;
  std::string m_strDefault;
  faults::CFigures m_figures;
  uint64_t m_iMissingStarts = 0;
  uint64_t m_iSeenStart = 0;
  uint64_t m_iSeenLater = 0;
  uint64_t m_iTemporaries = 0;
  uint64_t m_iPutBack = 0;
  std::string m_strStopped;
};

}  // namespace

TEST(SettingsKillTest, SavesKilledMidWriteLeaveOldOrNewFile) {
  CSettingsKillScenario scenario(false);
  const std::string why = scenario.Unavailable();
  if (!why.empty()) {
    faults::PrintSkipped("settings-kill/replace", why);
    GTEST_SKIP() << why;
  }
  const faults::CFigures figures = scenario.Run(testsupport::kWindows ? 6 : 40);
  faults::PrintFigures("settings-kill/replace", figures, scenario.Note());
  EXPECT_EQ("", scenario.Stopped());
  // The Windows replace moves the old file to a backup name and the new one into its place in
  // two steps: a save killed between them leaves the name empty until the next read puts the
  // old content back, which the check makes. A killed save's temporary file stays there; that
  // figure is shown, not held.
  if (testsupport::kWindows) {
    EXPECT_EQ(0u, figures.iLost);
    EXPECT_EQ(0u, figures.iHung);
    EXPECT_GT(figures.iCycles, 0u);
    return;
  }
  faults::ExpectClean(figures);
}

// Not atomic by design: the figure is reported, and only a hang fails.
TEST(SettingsKillTest, InPlaceFallbackIsReportedOnItsOwn) {
  CSettingsKillScenario scenario(true);
  const std::string why = scenario.Unavailable();
  if (!why.empty()) {
    faults::PrintSkipped("settings-kill/in-place", why);
    GTEST_SKIP() << why;
  }
  const faults::CFigures figures = scenario.Run(testsupport::kWindows ? 6 : 40);
  if (!scenario.Stopped().empty()) {
    // As root the saver runs as nobody, who may not reach this build everywhere.
    faults::PrintSkipped("settings-kill/in-place", scenario.Stopped());
    GTEST_SKIP() << scenario.Stopped();
  }
  faults::PrintFigures("settings-kill/in-place", figures, scenario.Note());
  EXPECT_EQ(0u, figures.iHung);
}

// The settings file, capture files and crash dumps written into a small file system that is
// full: a size-limited tmpfs in a private mount namespace. Every call reports the failure as
// its interface says, the files already there keep their bytes, nothing crashes or hangs, no
// part-written file is left, and writing resumes once space returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include "Base/DumpUtil.h"
#include "Base/VpConfig.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kCrashBound{10};

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Fills the file system of dir to the last byte. False when it never filled up.
bool FillUp(const std::string& path) {
  std::FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  std::setvbuf(pFile, nullptr, _IONBF, 0);
  const std::string chunk(65536, 'f');
  size_t nTotal = 0;
  while (std::fwrite(chunk.data(), 1, chunk.size(), pFile) == chunk.size()) {
    nTotal += chunk.size();
    if (nTotal > (size_t{64} << 20)) break;
  }
  while (std::fwrite("f", 1, 1, pFile) == 1) {
  }
  std::fclose(pFile);
  return nTotal <= (size_t{64} << 20);
}

// args: dump folder, and a file size limit in bytes (0: none). Crashes with the dump handler
// installed, keeping every old dump.
BASE_TEST_PEER(FaultCrasher) {
#if !defined(_WIN32)
  if (args.size() > 1 && std::atoll(args[1].c_str()) > 0) {
    // Writes past the limit fail (EFBIG) as on a full disk, instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(std::atoll(args[1].c_str())),
                       static_cast<rlim_t>(std::atoll(args[1].c_str()))};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
#endif
  Base::DumpUtil::SetDumpPath(args.at(0).c_str());
  Base::DumpUtil::SetDumpNumber(false, 100);
  Base::DumpUtil::RunCrashHandler();
  faults::WriteThroughNull();
  return 0;
}

class CFullDisk {
 public:
  explicit CFullDisk(const std::string& mount)
      : m_mount(mount),
        m_cfg(mount + "/a/b/cfg"),
        m_fresh(mount + "/a/b/fresh"),
        m_dumps(mount + "/dumps"),
        m_filler(mount + "/filler") {}

  faults::CFigures Run() {
    faults::CBudget budget(3);
    while (budget.More(m_f.iCycles) && m_f.iHung == 0) {
      if (!Cycle()) break;
      ++m_f.iCycles;
    }
    return m_f;
  }

  std::string Note() const { return m_note; }

 private:
  std::string ConfigFile(const std::string& dir) const { return dir + "/Config_vp.xml"; }
  std::string DumpFolder() const { return m_dumps + "/log"; }

  bool Cycle() {
    std::error_code ec;
    fs::remove_all(m_mount + "/a", ec);
    fs::remove_all(m_dumps, ec);
    fs::create_directories(m_cfg);
    fs::create_directories(m_fresh);
    fs::create_directories(DumpFolder());
    // With room: a settings file, a capture file with its head, two old dumps.
    CVpConfig::ReadConfigFile(m_cfg);
    CVpConfig::UpdateQualityAnalysTime(5, 1);
    const std::string settings = testsupport::ReadFileText(ConfigFile(m_cfg));
    if (settings.find("cycle_time = \"5\"") == std::string::npos) {
      m_note = "the settings file could not be set up";
      return false;
    }
    CVpConfig::m_iIsWriteWholeStream = 1;
    CVpConfig capture;
    const std::string block(4096, 'c');
    if (!capture.GetMp4FileName("cam", 1) ||
        capture.WriteMp4File(1, const_cast<char*>(block.data()), 4096, 0) != 4096) {
      m_note = "the capture file could not be set up";
      return false;
    }
    const std::string captureFile = capture.m_szFileName;
    const std::vector<std::string> oldDumps = {"Dump_Old_20200101000001.dmp",
                                               "Dump_Old_20200101000002.dmp"};
    for (const std::string& name : oldDumps) {
      testsupport::WriteFileText(DumpFolder() + "/" + name, "MDMP old dump " + name);
    }

    if (!FillUp(m_filler)) {
      m_note = "the file system did not fill up";
      return false;
    }
    WhileFull(settings, capture, captureFile, oldDumps);
    fs::remove(m_filler, ec);
    AfterSpaceReturns(capture, captureFile, oldDumps);
    capture.CloseMp4File();
    return true;
  }

  void WhileFull(const std::string& settings, CVpConfig& capture, const std::string& captureFile,
                 const std::vector<std::string>& oldDumps) {
    // Saves fail and leave the file as it was, with no temporary file beside it.
    CVpConfig::UpdateQualityAnalysTime(9, 2);
    ++m_f.iFaults;
    CVpConfig::m_iIsWriteWholeStream = 1;
    CVpConfig::ReviseWriteStreamOrLogConfig();
    ++m_f.iFaults;
    if (testsupport::ReadFileText(ConfigFile(m_cfg)) != settings) ++m_f.iLost;
    if (Names(m_cfg).size() != 1) ++m_f.iLeaked;
    // The default file cannot be written: none, or a whole one, and nothing else.
    CVpConfig::ReadConfigFile(m_fresh);
    ++m_f.iFaults;
    const std::vector<std::string> fresh = Names(m_fresh);
    if (fresh.size() > 1) ++m_f.iLeaked;
    if (fresh.size() == 1 &&
        testsupport::ReadFileText(ConfigFile(m_fresh)).find("</config>") == std::string::npos) {
      ++m_f.iLost;
    }
    // A capture block does not fit: the call says so (less than the block written), the head
    // stays.
    CVpConfig::m_iIsWriteWholeStream = 1;
    const std::string block(65536, 'd');
    const int iWritten = capture.WriteMp4File(2, const_cast<char*>(block.data()), 65536, 0);
    ++m_f.iFaults;
    if (iWritten < 0 || iWritten >= 65536) ++m_f.iLost;
    m_iCaptureSize = 4096 + static_cast<size_t>(iWritten < 0 ? 0 : iWritten);
    if (testsupport::ReadFileText(captureFile).substr(0, 4096) != std::string(4096, 'c')) {
      ++m_f.iLost;
    }
    // A new capture file: it cannot be opened, or its head cannot be written (-1).
    CVpConfig second;
    if (second.GetMp4FileName("cam2", 2)) {
      if (second.WriteMp4File(1, const_cast<char*>(block.data()), 65536, 0) != -1) ++m_f.iLost;
      if (second.CloseMp4File() != 0) ++m_f.iLost;
    }
    ++m_f.iFaults;
    // A crash: the process still ends by its signal in time; the old dumps stay, and no
    // part-written dump is left.
    Crash();
    ++m_f.iFaults;
    CheckOldDumps(oldDumps);
    if (Names(DumpFolder()).size() != oldDumps.size()) ++m_f.iLeaked;
  }

  void AfterSpaceReturns(CVpConfig& capture, const std::string& captureFile,
                         const std::vector<std::string>& oldDumps) {
    CVpConfig::ReadConfigFile(m_cfg);
    CVpConfig::UpdateQualityAnalysTime(11, 0);
    if (testsupport::ReadFileText(ConfigFile(m_cfg)).find("cycle_time = \"11\"") ==
        std::string::npos) {
      ++m_f.iLost;
    }
    CVpConfig::ReadConfigFile(m_fresh);
    if (testsupport::ReadFileText(ConfigFile(m_fresh)).find("</config>") == std::string::npos) {
      ++m_f.iLost;
    }
    CVpConfig::m_iIsWriteWholeStream = 1;
    const std::string block(4096, 'e');
    if (capture.WriteMp4File(2, const_cast<char*>(block.data()), 4096, 0) != 4096) ++m_f.iLost;
    const std::string bytes = testsupport::ReadFileText(captureFile);
    if (bytes.size() != m_iCaptureSize + 4096 || bytes.substr(m_iCaptureSize) != block) {
      ++m_f.iLost;
    }
    Crash();
    CheckOldDumps(oldDumps);
    size_t nWhole = 0;
    for (const std::string& name : Names(DumpFolder())) {
      const std::string content = testsupport::ReadFileText(DumpFolder() + "/" + name);
      if (content.size() > 1024 && content.compare(0, 4, "MDMP") == 0) ++nWhole;
    }
    if (nWhole != 1) ++m_f.iLost;
  }

  void Crash() {
    testsupport::CChildProcess child;
    if (!testsupport::StartPeer(child, "FaultCrasher", {m_dumps},
                                faults::CrashingChildEnvironment())) {
      ++m_f.iLost;
      return;
    }
    if (!child.Wait(static_cast<int>(std::chrono::milliseconds(kCrashBound).count()))) {
      ++m_f.iHung;
      child.Kill();
      return;
    }
    if (child.ExitCode() != 128 + 11) ++m_f.iLost;  // did not end by its own fault
  }

  void CheckOldDumps(const std::vector<std::string>& oldDumps) {
    for (const std::string& name : oldDumps) {
      if (testsupport::ReadFileText(DumpFolder() + "/" + name) != "MDMP old dump " + name) {
        ++m_f.iLost;
      }
    }
  }

  std::string m_mount;
  std::string m_cfg;
  std::string m_fresh;
  std::string m_dumps;
  std::string m_filler;
  size_t m_iCaptureSize = 0;
  faults::CFigures m_f;
  std::string m_note;
};

// args: the mount point of the small file system, the result file. Runs in the namespace.
BASE_TEST_PEER(FaultFullDisk) {
  CFullDisk disk(args.at(0));
  const faults::CFigures f = disk.Run();
  std::ofstream out(args.at(1));
  out << f.iCycles << " " << f.iFaults << " " << f.iLost << " " << f.iLeaked << " " << f.iHung
      << "\n"
      << disk.Note();
  return out ? 0 : 1;
}

}  // namespace

TEST(FullDiskTest, WritesIntoAFullFileSystemFailCleanlyAndResume) {
  const std::string name = "full-disk";
  if (testsupport::kWindows) {
    faults::PrintSkipped(name, "no size-limited file system to mount on Windows");
    GTEST_SKIP();
  }
  testsupport::CTempDir dir;
  const std::string mount = dir.File("small");
  const std::string result = dir.File("result");
  fs::create_directory(mount);
  testsupport::CChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeerUnder(
      peer,
      {"unshare", "--mount", "--map-root-user", "/bin/sh", "-c",
       "mount -t tmpfs -o size=2m none \"$1\" 2>/dev/null || exit 77; shift; exec \"$@\"", "sh",
       mount},
      "FaultFullDisk", {mount, result}));
  const uint64_t iSeconds = faults::EnvNumber("BASE_FAULTS_SECONDS", 120);
  ASSERT_TRUE(peer.Wait(static_cast<int>((iSeconds + 120) * 1000)));
  std::ifstream in(result);
  faults::CFigures f;
  if (!(in >> f.iCycles >> f.iFaults >> f.iLost >> f.iLeaked >> f.iHung)) {
    const std::string why = "no private mount namespace with a small tmpfs here (exit " +
                            std::to_string(peer.ExitCode()) + ")";
    faults::PrintSkipped(name, why);
    GTEST_SKIP() << why;
  }
  std::string note;
  std::getline(in >> std::ws, note);
  faults::PrintFigures(name, f, note);
  faults::ExpectClean(f);
  EXPECT_TRUE(note.empty()) << note;
}

// A dump that cannot be written whole (here a file size limit stops it after 4 KiB) is no dump:
// nothing is left of it, and the process still ends by its fault.
TEST(FullDiskTest, DumpCutShortLeavesNoFile) {
  const std::string name = "dump-cut-short";
  if (testsupport::kWindows) {
    faults::PrintSkipped(name, "file size limits are a POSIX matter");
    GTEST_SKIP();
  }
  faults::CBudget budget(3);
  faults::CFigures f;
  while (budget.More(f.iCycles)) {
    testsupport::CTempDir dir;
    testsupport::CChildProcess child;
    ASSERT_TRUE(testsupport::StartPeer(child, "FaultCrasher", {dir.Path(), "4096"},
                                       faults::CrashingChildEnvironment()));
    ++f.iCycles;
    ++f.iFaults;
    if (!child.Wait(static_cast<int>(std::chrono::milliseconds(kCrashBound).count()))) {
      ++f.iHung;
      child.Kill();
      continue;
    }
    if (child.ExitCode() != 128 + 11) ++f.iLost;  // did not end by its own fault
    const std::vector<std::string> left = Names(dir.Path() + "/log");
    EXPECT_EQ(std::vector<std::string>{}, left);
    f.iLeaked += left.size();
  }
  faults::PrintFigures(name, f);
  faults::ExpectClean(f);
}

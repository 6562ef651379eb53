/*
 * Checks how programs are found and run: FindProgram resolves a name to a path, RunProgram splits
 * a command line, starts the program and waits for its result, and RunWords does so from
 * ready-made words. Most cases run a small shell script whose exit code carries the answer back.
 * RunProgram gives -1 when nothing could be started, where RunWords gives 127.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProcessSpawn.h"
#include "platform/posix/ProcessStart.h"
#include "tests/support/TempDir.h"

using Base::platform::FindProgram;
using Base::platform::QuoteCommandLine;
using Base::platform::RunProgram;
using Base::platform::SSpawnOptions;
using Base::platform::posix::RunWords;

namespace {

// The script is quoted as a single word, so its spaces and quotes survive the splitting in
// RunProgram. Callers may still change the other options before the run.
SSpawnOptions Shell(const std::string& script) {
  SSpawnOptions options;
  options.commandLine = QuoteCommandLine({"sh", "-c", script});
  return options;
}

}  // namespace

TEST(FindProgramTest, LooksOnPathOrOnlyInTheGivenDirectories) {
  const std::string sh = FindProgram("sh");
  ASSERT_FALSE(sh.empty());
  EXPECT_EQ('/', sh[0]);
  EXPECT_EQ("", FindProgram("no-such-program-7f3e"));
  EXPECT_EQ("", FindProgram(""));
  EXPECT_EQ("", FindProgram("/tmp")) << "a directory is no program";
  EXPECT_EQ(sh, FindProgram(sh));

  testsupport::CTempDir dir;
  const std::string tool = dir.File("only-here-7f3e");
  testsupport::WriteFileText(tool, "#!/bin/sh\nexit 0\n");
  EXPECT_EQ("", FindProgram("only-here-7f3e")) << "not executable yet";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  EXPECT_EQ("", FindProgram("only-here-7f3e"));
  // The file is executable by now but its folder is not on PATH, so it is found through the list
  // alone; the missing folder ahead of it is passed over.
  EXPECT_EQ(tool, FindProgram("only-here-7f3e", {"/no/such/dir", dir.Path()}));
  EXPECT_EQ("", FindProgram("sh", {dir.Path()})) << "given directories replace PATH";
}

TEST(RunProgramTest, ReportsExitCodeSignalAndMissingProgram) {
  EXPECT_EQ(0, RunProgram(Shell("exit 0")));
  EXPECT_EQ(42, RunProgram(Shell("exit 42")));
  // The shell kills itself with signal 9, and a death by signal is reported as 128 plus its
  // number, here 137.
  EXPECT_EQ(128 + 9, RunProgram(Shell("kill -9 $$")));
  SSpawnOptions missing;
  missing.commandLine = "no-such-program-7f3e";
  EXPECT_EQ(-1, RunProgram(missing));
  EXPECT_EQ(-1, RunProgram(SSpawnOptions()));
  missing.commandLine = "sh -c 'exit 0";
  EXPECT_EQ(-1, RunProgram(missing)) << "an unclosed quote starts nothing";
  // The backend's own start from words keeps the shell's code for a program it cannot start.
  EXPECT_EQ(127, RunWords({"no-such-program-7f3e"}, SSpawnOptions()));
  EXPECT_EQ(127, RunWords({}, SSpawnOptions()));
  EXPECT_EQ(128 + 9, RunWords({"sh", "-c", "kill -9 $$"}, SSpawnOptions()));
}

TEST(RunProgramTest, EnvironmentEntriesReplaceAndRemoveTheCallersValues) {
  ::setenv("BASE_SPAWN_TEST_VAR", "outer", 1);
  SSpawnOptions replaced = Shell("test \"$BASE_SPAWN_TEST_VAR\" = inner");
  replaced.setEnv = {"BASE_SPAWN_TEST_VAR=inner"};
  EXPECT_EQ(0, RunProgram(replaced));
  // ${VAR+set} expands to nothing only if the variable is absent. One that was merely emptied
  // would give "set" and fail the test.
  SSpawnOptions removed = Shell("test -z \"${BASE_SPAWN_TEST_VAR+set}\"");
  removed.unsetEnv = {"BASE_SPAWN_TEST_VAR"};
  EXPECT_EQ(0, RunProgram(removed));
  // The caller's own value must have survived both earlier runs.
  EXPECT_EQ(0, RunProgram(Shell("test \"$BASE_SPAWN_TEST_VAR\" = outer")));
  ::unsetenv("BASE_SPAWN_TEST_VAR");
}

TEST(RunProgramTest, NewSessionMakesTheChildASessionLeader) {
  testsupport::CTempDir dir;
  const std::string script =
      "echo $$ > " + dir.File("pid") + "; cat /proc/$$/stat > " + dir.File("stat");
  for (bool bNewSession : {false, true}) {
    SCOPED_TRACE(bNewSession);
    SSpawnOptions options = Shell(script);
    options.bDetached = bNewSession;
    // Both files are read right after this call, so it has to wait for the child even when
    // bDetached is set.
    ASSERT_EQ(0, RunProgram(options));
    const std::string pid = testsupport::ReadFileText(dir.File("pid"));
    std::string stat = testsupport::ReadFileText(dir.File("stat"));
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so reading starts after the last ")". From "12 (sh) S 7 12 12" that leaves S,
    // 7, 12 and 12: state, parent, process group and session.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, ppid, pgrp, session;
    fields >> state >> ppid >> pgrp >> session;
    // A session leader's process id equals its session id; without bDetached the child stays in
    // the caller's session and the two differ.
    EXPECT_EQ(bNewSession, std::stol(pid) == std::stol(session));
  }
}

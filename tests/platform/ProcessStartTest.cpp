// Starting programs through the process seam, with this test binary as the child: the command
// line's words, redirected standard streams, environment changes, search folders and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessSpawn.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using Base::platform::QuoteCommandLine;
using Base::platform::SSpawnOptions;

// args: an exit code, then environment names. Copies standard input to standard output, writes
// the named variables' values (or "-") to standard error, one a line.
BASE_TEST_PEER(StreamsAndEnvironment) {
  // Has to come before any input or output, because text mode on Windows would translate line ends
  // and the copy would differ from the input.
  Base::platform::UseBinaryStandardStreams();
  std::cout << std::cin.rdbuf();
  for (size_t i = 1; i < args.size(); ++i) {
    const char* pszValue = std::getenv(args[i].c_str());
    std::cerr << (pszValue != nullptr ? pszValue : "-") << "\n";
  }
  // The parent picks the exit code, so a test can tell that this peer really ran; a missing or
  // non-numeric first argument throws.
  return std::stoi(args.at(0));
}

// The two words after the program select the peer above, and args follow as its own arguments.
// QuoteCommandLine joins them so that each arrives as one word, even when the path of the program
// has spaces.
std::string PeerCommand(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program, "--base-test-peer", "StreamsAndEnvironment"};
  words.insert(words.end(), args.begin(), args.end());
  return QuoteCommandLine(words);
}

}  // namespace

TEST(StartProcessTest, RedirectedStreamsEnvironmentAndExitCode) {
  testsupport::CTempDir dir;
  ::setenv("BASE_START_TEST_KEPT", "kept", 1);
  ::setenv("BASE_START_TEST_GONE", "gone", 1);
  SSpawnOptions options;
  options.commandLine =
      PeerCommand(testsupport::SelfPath(),
                  {"7", "BASE_START_TEST_KEPT", "BASE_START_TEST_GONE", "BASE_START_TEST_SET"});
  // Both variables are set in this process, so the child would inherit them: one must come
  // through, the other must be gone and print "-".
  options.unsetEnv = {"BASE_START_TEST_GONE"};
  // Only the first equals sign separates name from value, so the child sees "a b=c".
  options.setEnv = {"BASE_START_TEST_SET=a b=c"};
  options.strStdIn = dir.File("in");
  options.strStdOut = dir.File("out");
  options.strStdErr = dir.File("err");
  ASSERT_TRUE(testsupport::WriteFileText(options.strStdIn, "line one\nline two\n"));
  // The old content is 32 characters and the new 18, so an output file that was not truncated
  // would keep a tail of the old text.
  ASSERT_TRUE(testsupport::WriteFileText(options.strStdOut, "old content, longer than the new"));
  EXPECT_EQ(7, Base::platform::RunProgram(options));
  EXPECT_EQ("line one\nline two\n", testsupport::ReadFileText(dir.File("out")));
  EXPECT_EQ("kept\n-\na b=c\n", testsupport::ReadFileText(dir.File("err")));
  ::unsetenv("BASE_START_TEST_KEPT");
  ::unsetenv("BASE_START_TEST_GONE");
}

TEST(StartProcessTest, WhatCannotStartLeavesNothingRunning) {
  testsupport::CTempDir dir;
  SSpawnOptions missing;
  missing.commandLine = QuoteCommandLine({dir.File("no-such-program")});
  // A failed start must leave the caller's variable alone, which a preset value makes visible.
  unsigned long iPid = 12345;
  EXPECT_EQ(nullptr, Base::platform::StartProcess(missing, &iPid));
  EXPECT_EQ(12345u, iPid);
  EXPECT_EQ(-1, Base::platform::RunProgram(missing));
  EXPECT_EQ(-1, Base::platform::RunProgram(SSpawnOptions()));
  // An input file that cannot be opened starts nothing either.
  SSpawnOptions noInput;
  noInput.commandLine = PeerCommand(testsupport::SelfPath(), {"0"});
  noInput.strStdIn = dir.File("no-such-input");
  EXPECT_EQ(-1, Base::platform::RunProgram(noInput));
}

TEST(StartProcessTest, SearchFoldersReplaceTheSystemsSearch) {
  // This binary serves as the program to find, split into its bare name and its folder.
  const std::filesystem::path self(testsupport::SelfPath());
  const std::string name = self.filename().string();
  const std::string folder = self.parent_path().string();
  testsupport::CTempDir empty;
  EXPECT_EQ("", Base::platform::FindProgram(name, {empty.Path()}));
  // The empty folder comes first, so the search has to go on after a miss.
  const std::string found = Base::platform::FindProgram(name, {empty.Path(), folder});
  ASSERT_FALSE(found.empty());
  // Compares the files themselves, as the two paths may be spelled differently.
  EXPECT_TRUE(std::filesystem::equivalent(self, found)) << found;

  // The program is taken from the folders given, by its bare name.
  SSpawnOptions options;
  options.commandLine = PeerCommand(name, {"5"});
  options.searchDirs = {empty.Path(), folder};
  EXPECT_EQ(5, Base::platform::RunProgram(options));
  options.searchDirs = {empty.Path()};
  // The same name started from its folder just above, so only the folder list can make this fail.
  EXPECT_EQ(-1, Base::platform::RunProgram(options)) << "not in the folders given";
}

TEST(StartProcessTest, EndedProcessKeepsItsExitCodeUntilClosed) {
  testsupport::CChildProcess child;
  ASSERT_TRUE(
      child.Start({testsupport::SelfPath(), "--base-test-peer", "StreamsAndEnvironment", "3"}));
  EXPECT_NE(0u, child.Pid());
  ASSERT_TRUE(child.Wait(30000));
  int iCode = -1;
  EXPECT_TRUE(Base::platform::GetProcessExitCode(child.Handle(), &iCode));
  EXPECT_EQ(3, iCode);
  EXPECT_EQ(1, Base::platform::WaitProcess(child.Handle(), 0, false));
  // Ending a process that has already exited must fail and must not replace its code: the second
  // query still gives 3 and not 9. It also shows that reading the code does not use it up.
  EXPECT_FALSE(Base::platform::EndProcess(child.Handle(), 9)) << "it has ended already";
  EXPECT_TRUE(Base::platform::GetProcessExitCode(child.Handle(), &iCode));
  EXPECT_EQ(3, iCode);
}

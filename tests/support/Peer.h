// Peer processes for tests: the test binary started again, running a registered peer function
// instead of the tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testsupport {

using PeerMain = int (*)(const std::vector<std::string>& args);

// Registers a peer under its name; used through BASE_TEST_PEER.
int RegisterPeer(const char* pszName, PeerMain pMain);

// Runs the peer named in argv when the binary was started as one. Returns true and sets
// *pExitCode in that case; false for an ordinary test run.
bool RunPeerIfRequested(int argc, char** argv, int* pExitCode);

// The command line's words that run this test binary as the peer `name` with args, for tests
// that start it with spawn options of their own.
std::vector<std::string> PeerWords(const std::string& name,
                                   const std::vector<std::string>& args = {});

// Starts this test binary as the peer `name` with the given arguments and extra environment.
bool StartPeer(testsupport::CChildProcess& child, const std::string& name,
               const std::vector<std::string>& args = {},
               const std::vector<std::string>& extraEnv = {});

// As StartPeer, but runs the executable at exePath (a copy of this test binary, say).
bool StartPeerAs(testsupport::CChildProcess& child, const std::string& exePath,
                 const std::string& name, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& extraEnv = {});

// As StartPeer, run through a program that runs the rest of its arguments in a changed
// process ({"setpriv", "--reuid=65534", ...}, {"/bin/sh", "-c", "umask 077; exec \"$@\"",
// "sh"}): prefix comes first on the command line, then the peer's own.
bool StartPeerUnder(testsupport::CChildProcess& child, const std::vector<std::string>& prefix,
                    const std::string& name, const std::vector<std::string>& args = {});

// The path of the running test binary.
std::string SelfPath();

}  // namespace testsupport

// BASE_TEST_PEER(Name) { ... return exit code; } defines a peer; `args` holds its arguments.
#define BASE_TEST_PEER(Name)                                       \
  static int Name##PeerMain(const std::vector<std::string>& args); \
  [[maybe_unused]] static const int Name##PeerRegistered =         \
      ::testsupport::RegisterPeer(#Name, &Name##PeerMain);         \
  static int Name##PeerMain([[maybe_unused]] const std::vector<std::string>& args)

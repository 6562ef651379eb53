#include "tests/support/Peer.h"

#include <cstring>
#include <map>

#include "platform/tilo.h"

namespace testsupport {

namespace {

constexpr const char* kPeerFlag = "--base-test-peer";

std::map<std::string, PeerMain>& Registry() {
  static std::map<std::string, PeerMain> registry;
  return registry;
}

}  // namespace

int RegisterPeer(const char* pszName, PeerMain pMain) {
  Registry()[pszName] = pMain;
  return 1;
}

bool RunPeerIfRequested(int argc, char** argv, int* pExitCode) {
  if (argc < 3 || std::strcmp(argv[1], kPeerFlag) != 0) return false;
  auto it = Registry().find(argv[2]);
  if (it == Registry().end()) {
    *pExitCode = 99;
    return true;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  *pExitCode = it->second(args);
  return true;
}

std::string SelfPath() {
  char szPath[1040] = {};
  TILO_GetCurExePath(szPath, sizeof(szPath));
  return szPath;
}

std::vector<std::string> PeerWords(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> words = {SelfPath(), kPeerFlag, name};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

bool StartPeer(testsupport::CChildProcess& child, const std::string& name,
               const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  return StartPeerAs(child, SelfPath(), name, args, extraEnv);
}

bool StartPeerAs(testsupport::CChildProcess& child, const std::string& exePath,
                 const std::string& name, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv) {
  std::vector<std::string> argv = {exePath, kPeerFlag, name};
  argv.insert(argv.end(), args.begin(), args.end());
  return child.Start(argv, extraEnv);
}

bool StartPeerUnder(testsupport::CChildProcess& child, const std::vector<std::string>& prefix,
                    const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {SelfPath(), kPeerFlag, name});
  argv.insert(argv.end(), args.begin(), args.end());
  return child.Start(argv);
}

}  // namespace testsupport

// The peers every process suite starts as its children: exiting with a code, sleeping, writing
// its arguments.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

BASE_TEST_PEER(Exit) { return std::stoi(args.at(0)); }

BASE_TEST_PEER(Sleep) {
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}

// args: a file, then words it receives one per line.
BASE_TEST_PEER(WriteArgs) {
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  return testsupport::WriteFileText(args.at(0), text) ? 0 : 1;
}

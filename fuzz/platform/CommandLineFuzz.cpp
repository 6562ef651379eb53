// Command-line splitting on arbitrary text: no crash, and whatever it splits, the words quoted
// back by QuoteCommandLine split again into the same words.
// fuzz-seconds: 20
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ProcessSpawn.h"
#include "platform/posix/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  if (!Base::platform::posix::SplitCommandLine(text, &words)) return 0;
  std::vector<std::string> again;
  if (!Base::platform::posix::SplitCommandLine(Base::platform::QuoteCommandLine(words), &again) ||
      again != words)
    std::abort();
  return 0;
}

// Command-line splitting on arbitrary text: no crash, and whatever it splits, the words quoted
// back (each in single quotes, a quote written as '\'') split again into the same words.
// fuzz-seconds: 20
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Process/CommandLine.h"

namespace {

std::string Quoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    line += " '";
    for (char c : word) {
      if (c == '\'') {
        line += "'\\''";
      } else {
        line.push_back(c);
      }
    }
    line += "'";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  if (!Base::details::SplitCommandLine(text, &words)) return 0;
  std::vector<std::string> again;
  if (!Base::details::SplitCommandLine(Quoted(words), &again) || again != words) std::abort();
  return 0;
}

// Mount-table parsing on arbitrary text: no crash, never more entries than lines, and decoded
// fields never longer than they were written.
// fuzz-seconds: 20
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/MountTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto entries = Base::platform::posix::ParseMountTable(text);
  const size_t iLines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (entries.size() > iLines) std::abort();
  for (const auto& entry : entries) {
    if (entry.strSource.empty() || entry.strMountPoint.empty() || entry.strFsType.empty()) {
      std::abort();
    }
    if (entry.strSource.size() + entry.strMountPoint.size() + entry.strFsType.size() > size) {
      std::abort();
    }
    Base::platform::posix::ClassifyMount(entry, nullptr);
  }
  return 0;
}

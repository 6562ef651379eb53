#include "MessageLoop/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace Base {
namespace details {

std::string DemangledName(const std::type_info& type) {
  int iStatus = 0;
  std::unique_ptr<char, void (*)(void*)> pName(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &iStatus), std::free);
  if (iStatus != 0 || pName == nullptr) return type.name();
  return pName.get();
}

const char* InternName(const std::string& text) {
  // Never destroyed: loops still running while the process exits keep using the names, and the
  // trace is written from an exit handler.
  static std::mutex* pMutex = new std::mutex;
  static auto* pNames = new std::unordered_set<std::string>;
  std::lock_guard<std::mutex> guard(*pMutex);
  return pNames->insert(text).first->c_str();
}

}  // namespace details
}  // namespace Base

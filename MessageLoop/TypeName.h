// Readable names of C++ types, for the loop-health lines and the trace.
#pragma once

#include <string>
#include <typeinfo>

namespace Base {
namespace details {

// The demangled name of the type ("Base::CMessageLoopForNotify", "(anonymous namespace)::T"),
// or the compiler's own name when it cannot be demangled.
std::string DemangledName(const std::type_info& type);

// A copy of the text that lives until the process ends; equal texts give the same pointer.
// Any thread.
const char* InternName(const std::string& text);

}  // namespace details
}  // namespace Base

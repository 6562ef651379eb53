// Shared pieces of the header-only C++ classes over the C interface (this folder), compiled by
// the host's own compiler: text fetched from the library into std::string, results turned back
// into what the C++ interface reports, and exceptions carried across the C interface.
//
// This header set is for hosts whose compiler cannot take the library's C++ ABI (MSVC on
// Windows): put this folder before the library's include folder on the include path, and
// "Base/MessageLoop.h" and the others are these classes, with the names and signatures of the
// library's own headers. Headers without a counterpart here (Base/Portability.h, Base/Compiler.h)
// are the library's own, which need no library code.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "Base/c/Common.h"

namespace Base {
inline namespace host_v1 {
namespace host {

// The C++ interface reports no memory by std::bad_alloc.
inline void ThrowIfNoMemory(base_result iResult) {
  if (iResult == BASE_E_NO_MEMORY) throw std::bad_alloc();
}

// Text out of a C function f(out, capacity, required): a first try in a small buffer, a second
// in one of the size asked for. The call's result; text is set only on BASE_OK.
template <typename Char, typename F>
base_result FetchTextInto(std::basic_string<Char>& text, F fn) {
  Char small[128];
  size_t iRequired = 0;
  base_result iResult = fn(small, sizeof(small) / sizeof(Char), &iRequired);
  if (iResult == BASE_OK) {
    text.assign(small, iRequired);
    return BASE_OK;
  }
  ThrowIfNoMemory(iResult);
  if (iResult != BASE_E_BUFFER_TOO_SMALL) return iResult;
  std::basic_string<Char> large(iRequired + 1, Char());
  iResult = fn(&large[0], large.size(), &iRequired);
  ThrowIfNoMemory(iResult);
  if (iResult != BASE_OK) return iResult;
  large.resize(iRequired);
  text = std::move(large);
  return BASE_OK;
}

// The same, giving an empty text when the call fails.
template <typename Char, typename F>
std::basic_string<Char> FetchText(F fn) {
  std::basic_string<Char> text;
  FetchTextInto(text, fn);
  return text;
}

template <typename F>
std::string FetchText(F fn) {
  return FetchText<char>(fn);
}

// An exception from host code called back by the library, kept on the thread that ran it until
// the C function that led there returns on that same thread and it is thrown again.
inline std::exception_ptr& PendingException() {
  static thread_local std::exception_ptr s_pending;
  return s_pending;
}

inline void RethrowPending() {
  std::exception_ptr& pending = PendingException();
  if (!pending) return;
  std::exception_ptr thrown = pending;
  pending = nullptr;
  std::rethrow_exception(thrown);
}

}  // namespace host
}  // namespace host_v1
}  // namespace Base

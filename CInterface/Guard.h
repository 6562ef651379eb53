// The boundary between the C interface and the C++ library: no exception crosses it, and text
// goes out into the caller's buffer.
#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "Base/c/Common.h"

namespace Base {
namespace capi {

// Thrown out of a task's Run() when the host's callback reported failure, so the loop's Run()
// ends there as for any throwing task; the C entry that called Run() turns it into a result.
class CCallbackFailed : public std::exception {
 public:
  const char* what() const noexcept override { return "host callback failed"; }
};

// Runs fn (which returns a base_result) and turns any exception into a result.
template <typename F>
base_result Guarded(F&& fn) noexcept {
  try {
    return fn();
  } catch (const CCallbackFailed&) {
    return BASE_E_CALLBACK;
  } catch (const std::bad_alloc&) {
    return BASE_E_NO_MEMORY;
  } catch (const std::length_error&) {
    return BASE_E_NO_MEMORY;
  } catch (...) {
    return BASE_E_INTERNAL;
  }
}

// Text out: see Base/c/Common.h. Works for char and wchar_t texts.
template <typename Char>
base_result FillText(const std::basic_string<Char>& text, Char* out, size_t capacity,
                     size_t* required) {
  if (required != nullptr) *required = text.size();
  if (capacity <= text.size()) return BASE_E_BUFFER_TOO_SMALL;
  if (out == nullptr) return BASE_E_INVALID_ARG;
  std::memcpy(out, text.data(), text.size() * sizeof(Char));
  out[text.size()] = Char();
  return BASE_OK;
}

// A text in as pointer and length; a null pointer is taken only with length 0.
inline bool TextIn(const char* pText, size_t iLength, std::string& out) {
  if (pText == nullptr && iLength != 0) return false;
  out.assign(pText == nullptr ? "" : pText, iLength);
  return true;
}

inline base_result Flag(bool bOk) { return bOk ? BASE_OK : BASE_E_FAILED; }

}  // namespace capi
}  // namespace Base

// Base64 (header-only, over the C interface; see Base/HostBridge.h): the functions of the
// library's own Base/Base64.h with its rules. base64_encode's text is allocated here, by the
// host's own heap, and FreeEncoder releases it there.
#pragma once

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "Base/HostBridge.h"
#include "Base/Portability.h"
#include "Base/c/Text.h"

namespace Base {
inline namespace host_v1 {

inline long long Base64Encode(const char* src, int len, char* dest) {
  int64_t iEncoded = -1;
  if (base_base64_Base64Encode(src, len, dest, &iEncoded) != BASE_OK) return -1;
  return iEncoded;
}

inline int Base64Decode(const char* src, int len, char* dest) {
  int32_t iDecoded = -1;
  if (base_base64_Base64Decode(src, len, dest, &iDecoded) != BASE_OK) return -1;
  return iDecoded;
}

inline bool Base64Encode(std::string& out, const std::string& in) {
  std::string text;
  if (host::FetchTextInto(text, [&](char* p, size_t n, size_t* r) {
        return base_base64_EncodeText(in.data(), in.size(), p, n, r);
      }) != BASE_OK) {
    return false;
  }
  out = std::move(text);
  return true;
}

inline bool Base64Decode(std::string& out, const std::string& in) {
  size_t iRequired = 0;
  base_result iResult = base_base64_DecodeText(in.data(), in.size(), nullptr, 0, &iRequired);
  host::ThrowIfNoMemory(iResult);
  if (iResult != BASE_OK && iResult != BASE_E_BUFFER_TOO_SMALL) return false;
  std::string bytes(iRequired, '\0');
  iResult = base_base64_DecodeText(in.data(), in.size(), bytes.empty() ? nullptr : &bytes[0],
                                   bytes.size(), &iRequired);
  host::ThrowIfNoMemory(iResult);
  if (iResult != BASE_OK) return false;
  out = std::move(bytes);
  return true;
}

inline int base64_encode(const void* data, int size, char** text) {
  // The library's bound: size * 4 / 3 + 4 in 32-bit arithmetic.
  if (size < 0 || text == nullptr || static_cast<long long>(size) * 4 > INT_MAX) return -1;
  const size_t iCapacity = static_cast<size_t>(size) * 4 / 3 + 4;
  char* pText = new (std::nothrow) char[iCapacity];
  if (pText == nullptr) return -1;
  int64_t iEncoded = -1;
  if (base_base64_Base64Encode(static_cast<const char*>(data), size, pText, &iEncoded) != BASE_OK) {
    delete[] pText;
    return -1;
  }
  *text = pText;
  return static_cast<int>(iEncoded);
}

inline int base64_decode(const char* str, void* data) {
  int32_t iDecoded = -1;
  if (base_base64_base64_decode(str, data, &iDecoded) != BASE_OK) return -1;
  return iDecoded;
}

inline int base64_decode_length(const char* str) {
  int32_t iLength = -1;
  if (base_base64_base64_decode_length(str, &iLength) != BASE_OK) return -1;
  return iLength;
}

inline void FreeEncoder(char* text) { delete[] text; }

}  // namespace host_v1
}  // namespace Base

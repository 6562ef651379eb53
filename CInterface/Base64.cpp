// Base64 behind the C interface.
#include <string>

#include "Base/Base64.h"
#include "Base/c/Text.h"
#include "CInterface/Guard.h"

using Base::capi::FillText;
using Base::capi::Guarded;

extern "C" {

base_result BASE_CALL base_base64_Base64Encode(const char* pSrc, int32_t len, char* pDest,
                                               int64_t* pEncoded) {
  if (len < 0 || (pSrc == nullptr && len != 0) || pDest == nullptr || pEncoded == nullptr) {
    return BASE_E_INVALID_ARG;
  }
  *pEncoded = Base::Base64Encode(pSrc == nullptr ? "" : pSrc, len, pDest);
  return BASE_OK;
}

base_result BASE_CALL base_base64_Base64Decode(const char* pSrc, int32_t len, char* pDest,
                                               int32_t* pDecoded) {
  if (len < 0 || (pSrc == nullptr && len != 0) || (pDest == nullptr && len != 0) ||
      pDecoded == nullptr) {
    return BASE_E_INVALID_ARG;
  }
  char empty = 0;
  const int iDecoded =
      Base::Base64Decode(pSrc == nullptr ? "" : pSrc, len, pDest == nullptr ? &empty : pDest);
  if (iDecoded < 0) return BASE_E_FAILED;
  *pDecoded = iDecoded;
  return BASE_OK;
}

base_result BASE_CALL base_base64_base64_decode(const char* pszText, void* pData,
                                                int32_t* pDecoded) {
  if (pszText == nullptr || pDecoded == nullptr) return BASE_E_INVALID_ARG;
  const int iDecoded = Base::base64_decode(pszText, pData);
  if (iDecoded < 0) return BASE_E_FAILED;
  *pDecoded = iDecoded;
  return BASE_OK;
}

base_result BASE_CALL base_base64_base64_decode_length(const char* pszText, int32_t* pLength) {
  if (pszText == nullptr || pLength == nullptr) return BASE_E_INVALID_ARG;
  const int iLength = Base::base64_decode_length(pszText);
  if (iLength < 0) return BASE_E_FAILED;
  *pLength = iLength;
  return BASE_OK;
}

base_result BASE_CALL base_base64_EncodeText(const void* pData, size_t iSize, char* pOut,
                                             size_t iCapacity, size_t* pRequired) {
  if (pData == nullptr && iSize != 0) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string out;
    const std::string in(iSize == 0 ? "" : static_cast<const char*>(pData), iSize);
    if (!Base::Base64Encode(out, in)) return BASE_E_FAILED;
    return FillText(out, pOut, iCapacity, pRequired);
  });
}

base_result BASE_CALL base_base64_DecodeText(const char* pText, size_t iLength, void* pOut,
                                             size_t iCapacity, size_t* pRequired) {
  if (pText == nullptr && iLength != 0) return BASE_E_INVALID_ARG;
  return Guarded([&] {
    std::string out;
    if (!Base::Base64Decode(out, std::string(iLength == 0 ? "" : pText, iLength))) {
      return BASE_E_FAILED;
    }
    if (pRequired != nullptr) *pRequired = out.size();
    if (iCapacity < out.size()) return BASE_E_BUFFER_TOO_SMALL;
    if (pOut == nullptr && !out.empty()) return BASE_E_INVALID_ARG;
    if (!out.empty()) std::memcpy(pOut, out.data(), out.size());
    return BASE_OK;
  });
}

}  // extern "C"

// The exported Base64 functions exactly as clients compile against them: a signature that
// drifts breaks every client that names it, so each one is pinned here.
#include <string>

#include "Base/Base64.h"
#include "tests/support/PinSignature.h"

namespace {

#define PIN BASE_PIN_SIGNATURE

PIN(long long (*)(const char*, int, char*), Base::Base64Encode);
PIN(int (*)(const char*, int, char*), Base::Base64Decode);
PIN(bool (*)(std::string&, const std::string&), Base::Base64Encode);
PIN(bool (*)(std::string&, const std::string&), Base::Base64Decode);
PIN(int (*)(const void*, int, char**), Base::base64_encode);
PIN(int (*)(const char*, void*), Base::base64_decode);
PIN(int (*)(const char*), Base::base64_decode_length);
PIN(void (*)(char*), Base::FreeEncoder);

#undef PIN

}  // namespace

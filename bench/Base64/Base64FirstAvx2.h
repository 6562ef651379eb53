// The first AVX2 kernel of the table codec, kept only as the peer that the forced AVX2 path is
// measured against. Each function is the whole codec on that kernel, the tables finishing the
// rest; call them only when the CPU runs AVX2.
#pragma once

#include <cstddef>

namespace benchpeer {

long long FirstAvx2Encode(const unsigned char* src, size_t len, char* dest);
int FirstAvx2Decode(const char* src, int len, char* dest);

}  // namespace benchpeer

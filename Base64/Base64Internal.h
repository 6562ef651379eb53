// The table-driven Base64 codec by code path, for the dispatcher and for tests that compare the
// paths. Every path gives the same result and the same output bytes.
#pragma once

#include <cstddef>

namespace Base::details {

enum class EBase64Path {
  kScalar,  // the table algorithm alone
  kAvx2,    // whole blocks with AVX2, the rest with the tables
};

// The fastest path this CPU runs (decided once).
EBase64Path Base64BestPath();
bool Base64PathSupported(EBase64Path path);

// As Base::Base64Encode / Base::Base64Decode on the given path (which must be supported).
long long Base64EncodeOn(EBase64Path path, const unsigned char* src, size_t len, char* dest);
int Base64DecodeOn(EBase64Path path, const char* src, int len, char* dest);

// AVX2 blocks: encode 24 bytes into 32 letters per block while at least 28 bytes remain
// (each block reads 28); returns the bytes consumed, always a multiple of 3.
size_t Base64EncodeBlocksAvx2(const unsigned char* src, size_t len, char* dest);
// Decodes blocks of 32 letters (8 groups) from the first `groups` groups, 24 bytes per block
// and nothing beyond them. Stops before the first block that holds a byte outside the alphabet
// ("=" included) and when fewer than 8 groups remain; returns the groups decoded.
size_t Base64DecodeBlocksAvx2(const char* src, size_t groups, char* dest);

}  // namespace Base::details

// The table-driven Base64 codec by code path, for the dispatcher and for tests and benchmarks
// that compare the paths. Every path gives the same result and the same output bytes.
#pragma once

#include <cstddef>

namespace Base::details {

enum class EBase64Path {
  kScalar,  // the table algorithm alone
  kAvx2,    // whole blocks with AVX2, the rest with the tables
  kAvx512,  // whole groups with AVX-512 VBMI, the padded end with the tables
};

// Every path, for tests and benchmarks that go through them all.
inline constexpr EBase64Path kBase64Paths[] = {EBase64Path::kScalar, EBase64Path::kAvx2,
                                               EBase64Path::kAvx512};

// The fastest path this CPU runs (decided once).
EBase64Path Base64BestPath();
bool Base64PathSupported(EBase64Path path);

// As Base::Base64Encode / Base::Base64Decode on the given path (which must be supported).
long long Base64EncodeOn(EBase64Path path, const unsigned char* src, size_t len, char* dest);
int Base64DecodeOn(EBase64Path path, const char* src, int len, char* dest);

// As Base::base64_decode on the given path (which must be supported).
int Base64DecodeTextOn(EBase64Path path, const char* str, void* data);

// Decodes whole groups of four alphabet letters from the first `groups` groups of src, three
// bytes each and nothing beyond them, on the given path. Stops at or before the first group
// that holds a byte outside the alphabet ("=" included); returns the groups decoded.
size_t Base64DecodeGroupsOn(EBase64Path path, const char* src, size_t groups, char* dest);

// The blocks of each vector path; the tables finish what they leave. The encoders return the
// bytes consumed, always a multiple of 3, writing four letters for each three bytes and no NUL;
// the decoders follow Base64DecodeGroupsOn.
// AVX2: 24 bytes into 32 letters while at least 28 bytes remain (each block but the first
// reads from 4 bytes before it to 4 after, all inside src + len); decodes blocks of 8 groups.
size_t Base64EncodeBlocksAvx2(const unsigned char* src, size_t len, char* dest);
size_t Base64DecodeBlocksAvx2(const char* src, size_t groups, char* dest);
// AVX-512 VBMI: every whole group of three bytes, reading nothing past src + len; decodes
// every group up to the first block of 16 groups that holds a bad byte.
size_t Base64EncodeBlocksAvx512(const unsigned char* src, size_t len, char* dest);
size_t Base64DecodeBlocksAvx512(const char* src, size_t groups, char* dest);

}  // namespace Base::details

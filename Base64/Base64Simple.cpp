// The simple Base64 family: NUL-terminated text, a library-allocated encoding, and a decoder
// that is lenient at the end of its input.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/Base64.h"
#include "Base64/Base64Internal.h"
#include "Base64/Base64Tables.h"

namespace Base {

namespace {

using details::kBase64Pad;
using details::kBase64Values;

// The character's six-bit value, -1 when it is not an alphabet letter (NUL and "=" included).
inline int ValueOf(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

}  // namespace

int base64_encode(const void* data, int size, char** text) {
  // The allocation size is computed in 32-bit arithmetic; refuse sizes it cannot hold instead
  // of allocating a short text.
  if (size < 0 || size > INT_MAX / 4) return -1;
  char* pText = static_cast<char*>(std::malloc(static_cast<size_t>(size * 4 / 3 + 4)));
  if (pText == nullptr) return -1;
  // Both families give the same text, so the simple encoder shares the table encoder.
  const long long length = Base64Encode(static_cast<const char*>(data), size, pText);
  *text = pText;
  return static_cast<int>(length);
}

namespace {

// Decodes the group at p the careful way: one character at a time, so that nothing past a NUL
// is read, with the padding rules. Adds the bytes at out + *pCount. Returns 1 to go on with the
// next group, 0 to stop with the count so far, -1 for an error.
int DecodeGroupSlowly(const char* p, unsigned char* out, int* pCount) {
  const int v0 = ValueOf(p[0]);
  if (v0 < 0) return 0;
  const int v1 = ValueOf(p[1]);
  if (v1 < 0) return -1;
  int pads = 0;
  int v2 = 0;
  if (p[2] == kBase64Pad) {
    ++pads;
  } else if ((v2 = ValueOf(p[2])) < 0) {
    return -1;
  }
  int v3 = 0;
  if (p[3] == kBase64Pad) {
    ++pads;
  } else if (pads > 0 || (v3 = ValueOf(p[3])) < 0) {
    return -1;
  }
  const unsigned int bits = (static_cast<unsigned int>(v0) << 18) |
                            (static_cast<unsigned int>(v1) << 12) |
                            (static_cast<unsigned int>(v2) << 6) | static_cast<unsigned int>(v3);
  int count = *pCount;
  out[count++] = static_cast<unsigned char>(bits >> 16);
  if (pads < 2) out[count++] = static_cast<unsigned char>(bits >> 8);
  if (pads == 0) out[count++] = static_cast<unsigned char>(bits);
  *pCount = count;
  return pads == 0 ? 1 : 0;
}

}  // namespace

namespace details {

int Base64DecodeTextOn(EBase64Path path, const char* str, void* data) {
  if (str == nullptr) return -1;
  if (data == nullptr) return base64_decode_length(str);
  unsigned char* out = static_cast<unsigned char*>(data);
  const size_t length = std::strlen(str);
  const size_t groups = length / 4;
  // The count is an int: a text that would decode past it is refused.
  if (groups > static_cast<size_t>(INT_MAX / 3)) return -1;
  // Whole groups of four letters take the fast paths; the first group with anything else (a
  // pad, a bad character) and a group cut short by the NUL go the careful way.
  const size_t done = Base64DecodeGroupsOn(path, str, groups, static_cast<char*>(data));
  int count = static_cast<int>(3 * done);
  for (size_t g = done; g < groups; ++g) {
    const char* p = str + 4 * g;
    const uint32_t word = details::DecodeBase64Group(p);
    if (word < details::kBase64BadGroup) {
      std::memcpy(out + count, &word, 3);
      count += 3;
      continue;
    }
    const int step = DecodeGroupSlowly(p, out, &count);
    if (step <= 0) return step < 0 ? -1 : count;
  }
  if (length % 4 == 0) return count;
  const int step = DecodeGroupSlowly(str + 4 * groups, out, &count);
  return step < 0 ? -1 : count;
}

}  // namespace details

int base64_decode(const char* str, void* data) {
  return details::Base64DecodeTextOn(details::Base64BestPath(), str, data);
}

int base64_decode_length(const char* str) {
  if (str == nullptr) return -1;
  const size_t length = std::strlen(str);
  if (length % 4 != 0) return -1;
  if (length / 4 > static_cast<size_t>(INT_MAX / 3)) return -1;
  int size = static_cast<int>(length / 4 * 3);
  if (length == 0) return 0;
  if (str[length - 1] == kBase64Pad) --size;
  if (str[length - 2] == kBase64Pad) --size;
  return size;
}

void FreeEncoder(char* text) { std::free(text); }

}  // namespace Base

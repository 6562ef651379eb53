// Base64 (standard alphabet, "=" padding, no line breaks) in two families:
// - a fast, table-driven pair on caller buffers and std::string, strict on decoding;
// - a simple pair on NUL-terminated text with a library-allocated result, lenient at the end
//   of the input.
// Both encoders give the same text for the same bytes. Every function is safe from any thread.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {

// Encodes len bytes of src into dest, which must hold ((len + 2) / 3) * 4 + 1 bytes, and
// NUL-terminates it. Returns the encoded length without the NUL; -1 (nothing written) for a
// negative len.
BASE_API long long Base64Encode(const char* src, int len, char* dest);

// Decodes len characters of src into dest, which must hold (len / 4) * 3 bytes; the output is
// not NUL-terminated. Returns the decoded length, 0 for len 0, or -1 when len is negative, 1 to
// 3 or not a multiple of 4, when a character lies outside the alphabet, or when "=" stands
// anywhere but in the last two places. dest is undefined after a failure.
BASE_API int Base64Decode(const char* src, int len, char* dest);

// Encodes in into out and returns true. Returns false, leaving out as it was, when the encoded
// text (with its NUL) would not fit a 32-bit signed length.
BASE_API bool Base64Encode(std::string& out, const std::string& in);

// Decodes in into out with the strict rules above. False for bad input, or an input longer
// than a 32-bit signed length; out is left as it was then.
BASE_API bool Base64Decode(std::string& out, const std::string& in);

// Encodes size bytes of data into a NUL-terminated text allocated by the library, stores it in
// *text and returns its length. Returns -1, leaving *text unchanged, when size is negative,
// when the allocation size (size * 4 / 3 + 4) does not fit 32-bit arithmetic, or when the
// allocation fails. Release the text with FreeEncoder.
BASE_API int base64_encode(const void* data, int size, char** text);

// Decodes the NUL-terminated str group by group into data and returns the number of bytes
// written. A character outside the alphabet (or "=") at the start of a group ends decoding
// without error; text after a padded group is ignored. -1 for a null str, a group cut short, a
// bad character in a group's second to fourth place, a fourth character after a "=" third, or
// a text whose whole groups could decode past a 32-bit signed count. With a null data it returns
// base64_decode_length(str). data must hold the decoded bytes.
BASE_API int base64_decode(const char* str, void* data);

// The decoded size of a well-formed str: (length / 4) * 3, less one for each "=" in the last
// two places. -1 for a null str, a length that is not a multiple of 4, or a size that does not
// fit a 32-bit signed int.
BASE_API int base64_decode_length(const char* str);

// Releases a text from base64_encode; a null pointer is ignored.
BASE_API void FreeEncoder(char* text);

}  // namespace Base

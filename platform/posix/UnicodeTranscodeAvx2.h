// AVX2 blocks of the UTF-8 <-> UTF-32 transcoder. Only call them after Avx2TranscodeSupported()
// said yes. Each block handles only well-formed text it recognises and stops, leaving the rest,
// before the first block holding anything else, so the general code that finishes the text
// gives results identical to the scalar path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Base::platform {

// Bytes of the UTF-8 form of lane iLane (0..3) of a group of four characters below U+10000,
// given the masks of the group's lanes of at least two bytes (bits 0..3) and of three bytes
// (bits 4..7). Both encoders build their per-group tables from it.
constexpr unsigned Utf8FormLength(unsigned iMasks, unsigned iLane) {
  return 1 + ((iMasks >> iLane) & 1) + ((iMasks >> (iLane + 4)) & 1);
}

// True when the CPU reported AVX2 (checked once, any thread) and tests have not turned the
// blocks off.
bool Avx2TranscodeSupported();

// Lets tests reach the SSE2 path on a CPU with AVX2 (false) and return (true); true does not
// turn the blocks on where the CPU lacks AVX2.
void EnableAvx2TranscodeForTest(bool bEnable);

// Decodes well-formed UTF-8 from *pp into *pOut, 32 input bytes per step, while at least 35
// input bytes and 32 output units remain; advances both to where it stopped (always a
// character boundary, before the first block holding anything ill-formed).
void DecodeUtf8Avx2(const uint8_t** pp, const uint8_t* end, wchar_t** pOut, const wchar_t* outEnd);

// Encodes UTF-32 units that are Unicode scalar values (no surrogates, none above U+10FFFF),
// eight per step, while at least eight remain; advances *pp to where it stopped (before the
// first group holding another unit) and returns the end of the output. The output needs room
// for four bytes per unit from *pp to end.
char* EncodeUtf32Avx2(const wchar_t** pp, const wchar_t* end, char* out);

}  // namespace Base::platform

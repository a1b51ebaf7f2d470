// CrtPicture's fast rows in AVX2 instructions, for x86-64 processors that
// have them (HasAvx2). Each function does whole blocks from the start of a
// row and returns how many it did, leaving the rest to the plain loops;
// every byte is the plain loops' own.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUEXAL_CRT_AVX2 1

namespace quexal::crt_avx2 {

bool HasAvx2();

// line[x] = source[first[x]] blended with source[first[x] + 1], each byte
// by its keep[] and take[] (of 256), eight pixels at a time while a block's
// sources lie within the eight pixels from its first one's (every
// enlargement). source has eight pixels more than it uses. Returns the
// pixels done.
size_t WidenBlocks(const uint32_t* source, const int32_t* first, const uint16_t* keep,
                   const uint16_t* take, uint32_t* line, size_t count);

// out = product + glowAbove blended with glowBelow by glowWeight / 256
// (0..255), capped at 255, byte by byte, 32 bytes at a time. Returns the
// bytes done.
size_t AddGlowBlocks(const uint8_t* product, const uint8_t* glowAbove, const uint8_t* glowBelow,
                     uint16_t glowWeight, uint8_t* out, size_t bytes);

// out = above blended with below by weight / 256, multiplied by overlay
// (a * b / 255 rounded), plus the glow's rows blended by glowWeight / 256,
// capped at 255; both weights 0..255. Returns the bytes done.
size_t ComposeBlocks(const uint8_t* above, const uint8_t* below, uint16_t weight,
                     const uint8_t* glowAbove, const uint8_t* glowBelow, uint16_t glowWeight,
                     const uint8_t* overlay, uint8_t* out, size_t bytes);

}  // namespace quexal::crt_avx2

#endif

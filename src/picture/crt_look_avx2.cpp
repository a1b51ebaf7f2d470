// The monitor's look's rows in AVX2 instructions: the same bytes as the
// plain loops of crt_look_fast.cpp, a block at a time.
#include "picture/crt_look_avx2.h"

#ifdef QUEXAL_CRT_AVX2
#include <immintrin.h>

#define QUEXAL_AVX2 __attribute__((target("avx2")))

namespace quexal::crt_avx2 {

namespace {

// Sixteen bytes of a and b blended by keep[at..] and take[at..], in
// sixteen-bit lanes.
QUEXAL_AVX2 inline __m256i BlendHalves(const uint16_t* keep, const uint16_t* take, __m128i a,
                                       __m128i b, size_t at) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + at));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(take + at));
    const __m256i sum =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(a), k),
                                          _mm256_mullo_epi16(_mm256_cvtepu8_epi16(b), t)),
                         _mm256_set1_epi16(128));
    return _mm256_srli_epi16(sum, 8);
}

// x blended with y by weight / 256 (weight 0..255), as BlendByte blends
// them: x * (256 - weight) + y * weight + 128 is 256 * x plus
// (y - x) * weight + 128, whose sixteenth to eighth bits mulhrs gives from
// (y - x) times weight * 128.
QUEXAL_AVX2 inline __m256i BlendTowards(__m128i x, __m128i y, __m256i weight128) {
    const __m256i wideX = _mm256_cvtepu8_epi16(x);
    return _mm256_add_epi16(
        wideX, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(y), wideX), weight128));
}

QUEXAL_AVX2 inline __m256i Load32(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

}  // namespace

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// A row widened as Gather and BlendBytes widen it, eight pixels at a time
// where their sources lie within eight pixels from the first one's (every
// enlargement): those eight loaded at once and each pixel's left and right
// source picked from them, blended in sixteen-bit lanes as BlendByte does.
// Returns how many pixels it did (a whole number of blocks from the row's
// start); the rest are left to the plain loops. source has eight pixels
// more than it uses.
QUEXAL_AVX2 size_t WidenBlocks(const uint32_t* __restrict source, const int32_t* __restrict first,
                               const uint16_t* __restrict keep, const uint16_t* __restrict take,
                               uint32_t* __restrict line, size_t count) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i seven = _mm256_set1_epi32(7);
    size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x));
        const int32_t base = first[x];
        const __m256i lefts = _mm256_sub_epi32(firsts, _mm256_set1_epi32(base));
        const __m256i rights = _mm256_add_epi32(lefts, one);
        // Every right index 1..7 (and so every left one 0..6).
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi32(rights, seven), _mm256_cmpgt_epi32(one, rights));
        if (!_mm256_testz_si256(outside, outside)) break;
        const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + base));
        const __m256i l = _mm256_permutevar8x32_epi32(window, lefts);
        const __m256i r = _mm256_permutevar8x32_epi32(window, rights);
        const __m256i low =
            BlendHalves(keep, take, _mm256_castsi256_si128(l), _mm256_castsi256_si128(r), 4 * x);
        const __m256i high = BlendHalves(keep, take, _mm256_extracti128_si256(l, 1),
                                         _mm256_extracti128_si256(r, 1), 4 * x + 16);
        // packus interleaves the two halves' lanes; the permute puts them back.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), packed);
    }
    return x;
}

// AddGlowBytes in blocks of 32 bytes, for a glowWeight below 256: the
// glow's two rows blended, added to the product with unsigned saturation.
// Returns the bytes it did, the rest left to AddGlowBytes.
QUEXAL_AVX2 size_t AddGlowBlocks(const uint8_t* __restrict product,
                                 const uint8_t* __restrict glowAbove,
                                 const uint8_t* __restrict glowBelow, uint16_t glowWeight,
                                 uint8_t* __restrict out, size_t bytes) {
    const __m256i weight128 = _mm256_set1_epi16(static_cast<int16_t>(glowWeight * 128));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glowAbove + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glowBelow + i));
        const __m256i low =
            BlendTowards(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), weight128);
        const __m256i high =
            BlendTowards(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1), weight128);
        const __m256i glow = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(product + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_adds_epu8(p, glow));
    }
    return i;
}

// ComposeBytes in blocks of 32 bytes, for weights below 256; returns the
// bytes it did, the rest left to ComposeBytes.
QUEXAL_AVX2 size_t ComposeBlocks(const uint8_t* __restrict above, const uint8_t* __restrict below,
                                 uint16_t weight, const uint8_t* __restrict glowAbove,
                                 const uint8_t* __restrict glowBelow, uint16_t glowWeight,
                                 const uint8_t* __restrict overlay, uint8_t* __restrict out,
                                 size_t bytes) {
    const __m256i weight128 = _mm256_set1_epi16(static_cast<int16_t>(weight * 128));
    const __m256i glowWeight128 = _mm256_set1_epi16(static_cast<int16_t>(glowWeight * 128));
    const __m256i half = _mm256_set1_epi16(128);
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i a = Load32(above + i), b = Load32(below + i), o = Load32(overlay + i);
        const __m256i ga = Load32(glowAbove + i), gb = Load32(glowBelow + i);
        __m256i halves[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a128 = h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a);
            const __m128i b128 = h ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b);
            const __m128i o128 = h ? _mm256_extracti128_si256(o, 1) : _mm256_castsi256_si128(o);
            // MultiplyByte: p = a * b + 128, then (p + p / 256) / 256.
            const __m256i p = _mm256_add_epi16(
                _mm256_mullo_epi16(BlendTowards(a128, b128, weight128), _mm256_cvtepu8_epi16(o128)),
                half);
            halves[h] = _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_srli_epi16(p, 8)), 8);
        }
        const __m256i product =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(halves[0], halves[1]), 0xD8);
        const __m256i glowLow =
            BlendTowards(_mm256_castsi256_si128(ga), _mm256_castsi256_si128(gb), glowWeight128);
        const __m256i glowHigh = BlendTowards(_mm256_extracti128_si256(ga, 1),
                                              _mm256_extracti128_si256(gb, 1), glowWeight128);
        const __m256i glow = _mm256_permute4x64_epi64(_mm256_packus_epi16(glowLow, glowHigh), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_adds_epu8(product, glow));
    }
    return i;
}

}  // namespace quexal::crt_avx2

#endif

// The demo's one pseudo-random generator.
#pragma once

#include <cstdint>

#include "graphics/int128.h"

namespace quexal {

void Randomize(uint32_t seed);
// A new seed at every call, from the time of day as the PC seeded its runs:
// for a show that is to differ from the last.
uint32_t SeedFromClock();
// Uniform integer 0..N-1 (0 when N is 0).
uint16_t Random(uint16_t N);
// Count draws of Random(N) in a row, N <= 256, each stored in a byte of Out:
// the same draws, in the same order, as that many calls.
void RandomBytes(uint8_t* Out, uint32_t Count, uint16_t N);
// The same, one draw after the other: what RandomBytes is held to.
void RandomBytesPlain(uint8_t* Out, uint32_t Count, uint16_t N);

// value mod N without a division, for N >= 1, from reciprocal = ReciprocalOf(N)
// = ceil(2^64 / N): the low 64 bits of reciprocal * value are value / N's
// fraction scaled by 2^64, and that fraction times N, shifted down by 64, is
// the remainder. Exact for every 32-bit value and 16-bit N.
constexpr uint64_t ReciprocalOf(uint16_t N) { return UINT64_MAX / N + 1; }
constexpr uint16_t RemainderBy(uint32_t value, uint16_t N, uint64_t reciprocal) {
    const uint64_t fraction = reciprocal * value;  // wraps modulo 2^64: meant
    return static_cast<uint16_t>((Unsigned128{fraction} * N) >> 64);
}

// The same for a divisor of at most 256 from reciprocal = SmallReciprocalOf(N)
// = ceil(2^40 / N): 40 bits of fraction are enough for a 32-bit value and an
// 8-bit divisor, and all of it stays in 64-bit products (no 128-bit one).
constexpr uint64_t kSmallFractionBits = 40;
constexpr uint64_t SmallReciprocalOf(uint16_t N) {
    return ((uint64_t{1} << kSmallFractionBits) - 1) / N + 1;
}
constexpr uint16_t SmallRemainderBy(uint32_t value, uint16_t N, uint64_t reciprocal) {
    const uint64_t fraction = (reciprocal * value) & ((uint64_t{1} << kSmallFractionBits) - 1);
    return static_cast<uint16_t>((fraction * N) >> kSmallFractionBits);
}

}  // namespace quexal

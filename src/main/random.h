// The demo's one pseudo-random generator.
#pragma once

#include <cstdint>

namespace quexal {

void Randomize(uint32_t seed);
// Uniform integer 0..N-1 (0 when N is 0).
uint16_t Random(uint16_t N);
// Uniform real in [0, 1).
double RandomReal();

}  // namespace quexal

// Small integer helpers of the drawing routines and the scenes.
#pragma once

#include <cstdint>

namespace quexal {

// Signed comparisons.
inline int16_t Max(int16_t A, int16_t B) { return A > B ? A : B; }
inline int16_t Min(int16_t A, int16_t B) { return A < B ? A : B; }
// Base to the power Puissance, wrapping in 16 bits after every multiplication;
// 1 for a power of 0 and 0 for a negative power.
int16_t Exposant(int16_t Base, int16_t Puissance);

}  // namespace quexal

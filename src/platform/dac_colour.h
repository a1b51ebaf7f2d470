// DAC components as a screen shows them.
#pragma once

#include <cstdint>

namespace quexal {

// The DAC's 6-bit component (low six bits of c) as 0..255: 0 gives 0, 63 gives
// 255, the steps between as evenly spread as whole numbers allow.
inline uint8_t WidenDac(uint8_t c) { return static_cast<uint8_t>(((c & 63) * 255 + 31) / 63); }

}  // namespace quexal

// DAC components as a screen shows them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/geometry.h"

namespace quexal {

// The DAC's 6-bit component (low six bits of c) as 0..255: 0 gives 0, 63 gives
// 255, the steps between as evenly spread as whole numbers allow.
inline uint8_t WidenDac(uint8_t c) { return static_cast<uint8_t>(((c & 63) * 255 + 31) / 63); }

// The whole DAC (kDacBytes components: red, green, blue of entry 0, then of
// entry 1, ...) widened component by component, in the same order.
inline std::array<uint8_t, kDacBytes> WidenedDac(const uint8_t* dac) {
    std::array<uint8_t, kDacBytes> rgb;
    for (uint32_t c = 0; c < kDacBytes; ++c) rgb[c] = WidenDac(dac[c]);
    return rgb;
}

// The DAC's 256 entries widened into opaque 32-bit pixels: 0xAABBGGRR (red in
// the low byte), or 0xAARRGGBB with red high.
inline std::array<uint32_t, 256> PackedDac(const uint8_t* dac, bool redHigh = false) {
    std::array<uint32_t, 256> packed;
    for (uint32_t e = 0; e < 256; ++e) {
        const uint32_t red = WidenDac(dac[3 * e]), green = WidenDac(dac[3 * e + 1]),
                       blue = WidenDac(dac[3 * e + 2]);
        packed[e] = 0xFF000000u | green << 8 | (redHigh ? red << 16 | blue : blue << 16 | red);
    }
    return packed;
}

}  // namespace quexal

// Writes one frame as an indexed PNG with the DAC as its palette.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dac_colour.h"

namespace quexal {

// vram: 64000 indices; dac: 768 components 0..63, widened to 0..255 as
// (c * 255 + 31) / 63. scale N >= 1 makes the picture 320N x 240N: every pixel
// N wide and 1.2 N tall (nearest neighbour), the shape a VGA monitor gave.
// scale 0 writes the bare 320 x 200. Returns an empty string, or the reason.
std::string WriteFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                          int scale);

}  // namespace quexal

// A frame of the test's own for the routines that read or draw one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/mode13h.h"

namespace quexal {

// A whole 65536-byte frame block, all 0, so that anything written past the
// 64000 shown bytes can be seen too.
struct FrameBlock {
    FrameBlock() = default;
    FrameBlock(const FrameBlock&) = delete;  // f would point into the other block
    FrameBlock& operator=(const FrameBlock&) = delete;

    uint8_t At(int x, int y) const { return block[static_cast<size_t>(y * 320 + x)]; }

    std::vector<uint8_t> block = std::vector<uint8_t>(kFrameBlockBytes, 0);
    Frame f = block.data();
};

}  // namespace quexal

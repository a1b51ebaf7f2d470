// A point of the screen in pixels: X the column from the left, Y the row from
// the top.
#pragma once

#include <cstdint>

namespace quexal {

struct TPoint {
    uint16_t X;
    uint16_t Y;
};

}  // namespace quexal

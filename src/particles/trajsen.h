// The pen path of the handwritten word "s'en", second of the phrase.
// One entry per pen step, screen pixels (X column 0..311, Y row 0..188);
// within a stroke each entry equals the one before or is one of its eight
// neighbours, and a jump of more than one pixel lifts the pen.
#pragma once

#include <cstdint>

#include "graphics/point.h"

namespace quexal {

inline constexpr int TrajecsenNbPoints = 1070;
extern const TPoint Trajecsen[TrajecsenNbPoints];

}  // namespace quexal

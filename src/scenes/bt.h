// The bonus track's drawing: a cartoon creature and a stick of dynamite whose
// fuse, the last 164 entries, runs from the stick to its free end.
// One entry per pen step, screen pixels (X column 0..311, Y row 0..188);
// within a stroke each entry equals the one before or is one of its eight
// neighbours, and a jump of more than one pixel lifts the pen.
#pragma once

#include <cstdint>

#include "graphics/point.h"

namespace quexal {

inline constexpr int TrajectoireNbPoints = 2262;
extern const TPoint Trajectoire[TrajectoireNbPoints];

}  // namespace quexal

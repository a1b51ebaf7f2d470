// The bonus track's drawing: a cartoon creature and a stick of dynamite whose
// fuse, the last 164 entries, runs from the stick to its free end.
// One entry per pen step, screen pixels (X column 0..311, Y row 0..188);
// within a stroke each entry equals the one before or is one of its eight
// neighbours, and a jump of more than one pixel lifts the pen.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/point.h"

namespace quexal {

inline constexpr int TrajectoireNbPoints = 2262;
extern const TPoint Trajectoire[TrajectoireNbPoints];

// One frame of the pencil drawing into Target: the paper with the pencil over
// it, its point on the pixel just above Pencil (its pixels off the frame
// left out). With HeldPencil null the paper is copied whole; else Target
// holds a frame composed so before, with the pencil at HeldPencil and the
// paper as it stood before NewEntries were plotted on it, and is brought up
// to the same picture in place.
void ComposePencilFrame(uint8_t* Target, const uint8_t* Paper, std::span<const TPoint> NewEntries,
                        const TPoint& Pencil, const TPoint* HeldPencil);

}  // namespace quexal

// Runs of one value in a picture, found once, so that a mask the scene
// plots every frame costs one fill per run instead of a test per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/mode13h.h"

namespace quexal {

class TPCXImg;

// Pixels (x .. x + length - 1, y) of a frame: bytes address .. address +
// length - 1, within one row.
struct Span {
    uint16_t address;
    uint16_t length;
};

// The runs of picture pixels equal to Value in rows Top..Bottom and columns
// Left..Right (Right <= 319, Bottom <= 199), each at the frame address of the
// same column and row, rows in order and left to right within them.
std::vector<Span> FindSpans(const TPCXImg& Picture, uint8_t Value, uint16_t Top, uint16_t Bottom,
                            uint16_t Left, uint16_t Right);

// Coul into every pixel of the runs: the same bytes as PutPixel at each of
// them.
void FillSpans(const std::vector<Span>& Spans, uint8_t Coul, Frame Buffer);

}  // namespace quexal

// Runs of pixels in a picture, found once, so that a mask or a sprite that a
// scene plots every frame costs one fill or copy per run instead of a test
// per pixel.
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

// The pixels of a picture's rectangle other than a transparent value, found
// once, as runs along its rows: a sprite drawn every frame then costs one
// copy per run instead of a test per pixel.
struct Sprite {
    struct Run {
        uint16_t x, y;    // from the rectangle's top-left corner
        uint16_t length;  // pixels
        uint32_t first;   // its pixels are pixels[first .. first + length - 1]
    };
    std::vector<Run> runs;  // rows in order, left to right within them
    std::vector<uint8_t> pixels;
};

// The pixels of rows Top..Top + Height - 1 and columns Left..Left + Width - 1
// of the picture (as GetPoint reads them) that are not Clear.
Sprite CutSprite(const TPCXImg& Picture, uint8_t Clear, uint16_t Left, uint16_t Top, uint16_t Width,
                 uint16_t Height);
// The same rectangle's pixels that are Ink, every other value transparent.
Sprite CutMask(const TPCXImg& Picture, uint8_t Ink, uint16_t Left, uint16_t Top, uint16_t Width,
               uint16_t Height);

// The same bytes as PutPixel(X + x, Y + y, pixel, Buffer) for every pixel of
// the sprite, in its order: 16-bit coordinates, 16-bit addresses.
void DrawSprite(const Sprite& S, uint16_t X, uint16_t Y, Frame Buffer);
// The same with Coul in place of every pixel's own value.
void FillSprite(const Sprite& S, uint16_t X, uint16_t Y, uint8_t Coul, Frame Buffer);

}  // namespace quexal

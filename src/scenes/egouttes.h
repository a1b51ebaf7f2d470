// The parts of the night-sea scene that play by rules of their own: the
// self-playing brick game at the top right and the oil drops that fall from
// the caption's letters. All coordinates are screen pixels, x = column
// 0..319, y = row 0..199.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "graphics/mode13h.h"

namespace quexal::egouttes {

// The top-left corner of the ball's 4 x 4 cell; DX, DY are each +1 or -1.
struct Ball {
    uint16_t X, Y;
    int8_t DX, DY;
};

// Coul is the brick's colour, 10..16.
struct Brick {
    bool Vivante;
    uint8_t Coul;
};

// The top-left corner of the drop's 3 x 5 cell; YMax is the largest Y at
// which the drop is still drawn before it starts again under the caption.
struct Drop {
    uint16_t X, Y, YMax;
};

// Every non-zero entry of Mask at (X + column, Y + row), 16-bit wrapping, in
// Coul or, without it, in the entry's own value.
template <size_t Rows, size_t Columns>
void DrawMask(const uint8_t (&Mask)[Rows][Columns], uint16_t X, uint16_t Y, Frame Buffer,
              std::optional<uint8_t> Coul = std::nullopt) {
    for (size_t my = 0; my < Rows; ++my)
        for (size_t mx = 0; mx < Columns; ++mx)
            if (Mask[my][mx])
                PutPixel(static_cast<uint16_t>(X + mx), static_cast<uint16_t>(Y + my),
                         Coul.value_or(Mask[my][mx]), Buffer);
}

inline constexpr int kBrickColumns = 16;
inline constexpr int kBrickRows = 4;

extern Ball Balle;
// Briques[c][r]: column c 0..15, row r 0..3 of the wall.
extern Brick Briques[kBrickColumns][kBrickRows];

// One step of the ball: it turns at columns 152 and 308 and rows 1 and 66.
void MoveBall();
// The bricks whose drawn pixels lie just above the ball's corner in shown,
// the frame shown last, fall; a hit sends the ball down.
void HitBricks(const uint8_t* shown);
// Bricks, paddle, ball and the window frame, drawn in that order.
void DrawBrickGame(Frame Buffer);
// The same with every brick pixel by pixel, as the plain form to hold the
// scene's against.
void DrawBrickGamePlain(Frame Buffer);

// The waterline's top at wave position N (column + Loop; any N):
// Round(2 cos(N pi / 15)) + 180, rows 178..182. Read from a table of one
// period, which gives what the cosine gives at every N.
int16_t WaterlineTop(int32_t N);
// That table, [N's place in the period], and the place of N in it (0..29).
const std::array<int16_t, 30>& WaterlineTops();
int32_t WaterlinePhase(int32_t N);

// The drop search draws at most this many columns before it gives up.
inline constexpr int kDropSearchDraws = 1000;
// Where a drop starts when no draw fell on ink: under the caption's middle.
inline constexpr uint16_t kDropFallbackColumn = 161;

// A start column for a drop: a draw from 100..222 that falls on a non-zero
// pixel of row 98 in Buffer, or kDropFallbackColumn when none of the draws did.
uint16_t DropColumn(const uint8_t* Buffer);
// The drop's step for the frame Loop (one row down on even frames, back to
// row 95 under the caption past its YMax), then the drop drawn into Buffer.
void MoveAndDrawDrop(Drop& goutte, Frame Buffer);

}  // namespace quexal::egouttes

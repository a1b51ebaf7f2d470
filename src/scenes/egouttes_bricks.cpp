// The brick game of the night-sea scene: in a dark grey window at the top
// right a ball bounces by itself and knocks out coloured bricks, while a
// paddle shaped like a small boat follows it along the bottom.
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "core/vars.h"
#include "graphics/maths.h"
#include "scenes/egouttes.h"

namespace quexal::egouttes {

namespace {

// Masks, one byte per pixel: 0 draws nothing; for the paddle and the ball a
// non-zero entry is the palette index drawn, for the brick only non-zero
// matters and the colour is the brick's own.
constexpr uint8_t MotifBrique[6][8] = {
    {1, 0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 0, 1, 0},
};
constexpr uint8_t MotifRaquette[5][19] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
};
constexpr uint8_t MotifBalle[4][4] = {
    {0, 1, 1, 0},
    {1, 1, 2, 1},
    {1, 1, 1, 1},
    {0, 1, 1, 0},
};

// The wall: brick (c, r) fills the 8 x 6 cell from (153 + 10c, 3 + 8r).
constexpr uint16_t kWallLeft = 153;
constexpr uint16_t kWallTop = 3;
constexpr uint16_t kBrickPitchX = 10;
constexpr uint16_t kBrickPitchY = 8;
// Inside the window only bricks have colours 10..16.
constexpr uint8_t kFirstBrickColour = 10;
constexpr uint8_t kLastBrickColour = 16;

constexpr uint16_t kPaddleTop = 68;
constexpr uint8_t kFrameColour = 2;

}  // namespace

Ball Balle;
Brick Briques[kBrickColumns][kBrickRows];

void MoveBall() {
    Balle.X = static_cast<uint16_t>(Balle.X + Balle.DX);
    if (Balle.X > 307) Balle.DX = -1;
    if (Balle.X < 153) Balle.DX = +1;
    Balle.Y = static_cast<uint16_t>(Balle.Y + Balle.DY);
    if (Balle.Y > 65) Balle.DY = -1;
    if (Balle.Y < 2) Balle.DY = +1;
}

void HitBricks(const uint8_t* shown) {
    // The three pixels just above the ball's corner, columns X-1..X+1.
    for (k = -1; k <= 1; ++k) {
        const auto px = static_cast<uint16_t>(Balle.X + k);
        const auto py = static_cast<uint16_t>(Balle.Y - 1);
        const uint8_t c = GetPixel(px, py, shown);
        if (c < kFirstBrickColour || c > kLastBrickColour) continue;
        Briques[(px - kWallLeft) / kBrickPitchX][(py - kWallTop) / kBrickPitchY].Vivante = false;
        Balle.DY = +1;
    }
}

namespace {

void DrawWallPlain(Frame Buffer) {
    for (int r = 0; r < kBrickRows; ++r)
        for (int c = 0; c < kBrickColumns; ++c) {
            const Brick& b = Briques[c][r];
            if (b.Vivante)
                DrawMask(MotifBrique, static_cast<uint16_t>(kWallLeft + kBrickPitchX * c),
                         static_cast<uint16_t>(kWallTop + kBrickPitchY * r), Buffer, b.Coul);
        }
}

// The wall lies inside the frame, so a brick's pixels need no address formed
// in 16 bits: each of its rows is the 8 bytes from the cell's left edge, its
// ink put in by a mask of whole bytes (the others keep what they had).
constexpr int kBrickHeight = std::size(MotifBrique);
constexpr int kBrickWidth = std::size(MotifBrique[0]);
static_assert(kBrickWidth == sizeof(uint64_t));
static_assert(kWallLeft + kBrickPitchX * (kBrickColumns - 1) + kBrickWidth <= kScreenWidth &&
              kWallTop + kBrickPitchY * (kBrickRows - 1) + kBrickHeight <= kScreenHeight);

constexpr auto kBrickRowInk = [] {
    std::array<uint64_t, kBrickHeight> ink{};
    for (int my = 0; my < kBrickHeight; ++my) {
        std::array<uint8_t, kBrickWidth> bytes{};
        for (int mx = 0; mx < kBrickWidth; ++mx) bytes[mx] = MotifBrique[my][mx] ? 0xFF : 0;
        ink[my] = std::bit_cast<uint64_t>(bytes);
    }
    return ink;
}();

void DrawWall(Frame Buffer) {
    for (int r = 0; r < kBrickRows; ++r)
        for (int c = 0; c < kBrickColumns; ++c) {
            const Brick& b = Briques[c][r];
            if (!b.Vivante) continue;
            const uint64_t colour = 0x0101010101010101ull * b.Coul;
            uint8_t* row = Buffer + (kWallTop + kBrickPitchY * r) * kScreenWidth + kWallLeft +
                           kBrickPitchX * c;
            for (const uint64_t ink : kBrickRowInk) {
                uint64_t bytes;
                std::memcpy(&bytes, row, sizeof bytes);
                bytes = (bytes & ~ink) | (colour & ink);
                std::memcpy(row, &bytes, sizeof bytes);
                row += kScreenWidth;
            }
        }
}

// The paddle, the ball and the window's frame over the wall.
void DrawPaddleBallAndFrame(Frame Buffer) {
    // The paddle follows the ball's column and stays within columns 152..311.
    const int16_t px = Min(Max(static_cast<int16_t>(Balle.X - 7), 152), 293);
    DrawMask(MotifRaquette, static_cast<uint16_t>(px), kPaddleTop, Buffer);
    DrawMask(MotifBalle, Balle.X, Balle.Y, Buffer);

    // Top edge on row 0, sides on columns 151 and 312 down to row 70; no bottom.
    for (uint16_t x = 151; x <= 312; ++x) PutPixel(x, 0, kFrameColour, Buffer);
    for (uint16_t y = 1; y <= 70; ++y) {
        PutPixel(151, y, kFrameColour, Buffer);
        PutPixel(312, y, kFrameColour, Buffer);
    }
}

}  // namespace

void DrawBrickGame(Frame Buffer) {
    DrawWall(Buffer);
    DrawPaddleBallAndFrame(Buffer);
}

void DrawBrickGamePlain(Frame Buffer) {
    DrawWallPlain(Buffer);
    DrawPaddleBallAndFrame(Buffer);
}

}  // namespace quexal::egouttes

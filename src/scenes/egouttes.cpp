// A night sea: faint stars on a dark blue sky, black oil dripping from the
// letters of "QUEXAL PETROLE" into a black sea, a boat bobbing on the left
// behind a wavy waterline, a brick game playing itself at the top right.
#include "scenes/egouttes.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/pcx.h"
#include "graphics/spans.h"
#include "scenes/scenes.h"

namespace quexal {

namespace egouttes {

namespace {

constexpr const char* kCaption = "QUEXAL PETROLE";
constexpr uint16_t kCaptionX = 100;
constexpr uint16_t kCaptionY = 90;
// Start columns are drawn from 100..222 and must fall on ink in the ninth
// row of the caption's letters.
constexpr uint16_t kDropFirstColumn = 100;
constexpr uint16_t kDropColumnCount = 123;
constexpr uint16_t kDropInkRow = 98;
constexpr uint16_t kDropRestartRow = 95;

// 1 is the oil's black, 2 and 3 its highlights.
constexpr uint8_t MotifGoutte[5][3] = {
    {0, 0, 0}, {0, 1, 0}, {1, 1, 2}, {1, 3, 1}, {0, 1, 0},
};

struct Star {
    uint16_t X, Y;
    uint8_t Coul;
};

// The boat picture: columns 0..69 and rows 0..109 are read, entries
// 62..255 of its table are programmed, 246 is transparent.
constexpr uint16_t kBoatWidth = 70;
constexpr uint16_t kBoatHeight = 110;
constexpr uint16_t kBoatLeft = 20;
constexpr uint8_t kBoatClear = 246;
constexpr int kFirstPictureEntry = 62;

constexpr uint16_t kSeaTop = 150;
constexpr uint8_t kOil = 1;

struct FixedEntry {
    uint8_t index, r, g, b;
};
// In this order, after the picture's entries.
constexpr FixedEntry kFixedEntries[] = {
    {0, 5, 5, 20},   {1, 0, 0, 0},    {2, 10, 10, 10}, {3, 4, 4, 4},     {5, 10, 10, 25},
    {6, 15, 15, 30}, {7, 20, 20, 35}, {10, 63, 0, 0},  {11, 0, 63, 0},   {12, 0, 0, 63},
    {13, 63, 0, 63}, {14, 63, 63, 0}, {15, 0, 63, 63}, {16, 30, 30, 30},
};

TPCXImg ImageBateau;
Sprite Bateau;  // the picture's boat without its transparent pixels, cut once a call
Drop Gouttes[15];
Star Astres[150];
// Screen row of the picture's top row, 77..83.
int16_t HauteurBateau;

void ProgramPalette() {
    for (int e = kFirstPictureEntry; e <= 255; ++e) {
        const TRGBCol& c = ImageBateau.Palette256[e];
        SetPalette2(static_cast<uint8_t>(e), c.RedVal >> 2, c.GreenVal >> 2, c.BlueVal >> 2);
    }
    for (const FixedEntry& f : kFixedEntries) SetPalette2(f.index, f.r, f.g, f.b);
}

void SetUp() {
    std::memset(EcranBuffer, 0, kFrameBytes);
    SetCouleurTexte(kOil);
    EcritTexteXY(kCaptionX, kCaptionY, kCaption, EcranBuffer);
    for (Drop& g : Gouttes) {
        g.X = DropColumn(EcranBuffer);
        g.Y = static_cast<uint16_t>(95 + Random(100));
        g.YMax = static_cast<uint16_t>(160 + Random(30));
    }
    for (Star& s : Astres) {
        s.X = Random(320);
        s.Y = Random(150);
        s.Coul = static_cast<uint8_t>(5 + Random(3));
    }
    for (int r = 0; r < kBrickRows; ++r)
        for (int c = 0; c < kBrickColumns; ++c)
            Briques[c][r] = {true, static_cast<uint8_t>(10 + Random(7))};
    Loop = 0;
    Balle = {230, 60, +1, +1};
}

// The picture moves as one: 3 rows either side of row 80, a period of 270 frames.
void DrawBoat() {
    HauteurBateau = static_cast<int16_t>(Round(std::cos(Loop * kPi / 135.0) * 3.0) + 80);
    DrawSprite(Bateau, kBoatLeft, static_cast<uint16_t>(HauteurBateau), EcranBuffer);
}

// Sea again from rows 178..182 down to 193 over columns 20..90: a wave 30
// columns long that moves one column per frame.
// Counted in locals, which the compiler keeps in registers.
// Column x's wave position is x + Loop, its place in the wave's 30 columns
// taken once and then stepped.
void DrawWaterline() {
    const Frame buffer = EcranBuffer;
    const std::array<int16_t, 30>& tops = WaterlineTops();
    size_t phase = static_cast<size_t>(WaterlinePhase(20 + Loop));
    for (uint16_t x = 20; x <= 90; ++x, phase = phase == 29 ? 0 : phase + 1) {
        const int16_t top = tops[phase];
        if (top > 193) continue;
        for (uint16_t y = 193; y >= static_cast<uint16_t>(top); --y) PutPixel(x, y, kOil, buffer);
    }
}

void ComposeFrame() {
    MoveBall();
    // The frame shown last is on screen; before the first, the one SetUp drew.
    HitBricks(Loop == 0 ? EcranBuffer : EcranVRAM);
    // The sky: the sea below it is filled further down.
    std::memset(EcranBuffer, 0, kSeaTop * kScreenWidth);
    for (const Star& s : Astres) PutPixel(s.X, s.Y, s.Coul, EcranBuffer);
    DrawBrickGame(EcranBuffer);
    std::memset(EcranBuffer + kSeaTop * kScreenWidth, kOil,
                (kScreenHeight - kSeaTop) * kScreenWidth);
    EcritTexteXY(kCaptionX, kCaptionY, kCaption, EcranBuffer);
    for (Drop& g : Gouttes) MoveAndDrawDrop(g, EcranBuffer);
    DrawBoat();
    DrawWaterline();
    EcritTexteXY(0, 0, "TRUXOLEM", EcranBuffer);
}

}  // namespace

const std::array<int16_t, 30>& WaterlineTops() {
    // 2 cos(k pi / 15) for k = 0..29 is never within 0.05 of a half, so the
    // cosine's last bits, which do differ from one period to the next,
    // never change the rounding (a test holds this for every N).
    static const auto kTops = [] {
        std::array<int16_t, 30> tops{};
        for (int k = 0; k < 30; ++k)
            tops[static_cast<size_t>(k)] =
                static_cast<int16_t>(Round(std::cos(k * kPi / 15.0) * 2.0) + 180);
        return tops;
    }();
    return kTops;
}

int32_t WaterlinePhase(int32_t N) { return (N % 30 + 30) % 30; }

int16_t WaterlineTop(int32_t N) { return WaterlineTops()[static_cast<size_t>(WaterlinePhase(N))]; }

uint16_t DropColumn(const uint8_t* Buffer) {
    // Bounded so that a font whose letters leave row 98 empty cannot hang the
    // scene; with ink under the caption the bound is never reached.
    for (int draw = 0; draw < kDropSearchDraws; ++draw) {
        const auto x = static_cast<uint16_t>(kDropFirstColumn + Random(kDropColumnCount));
        if (GetPixel(x, kDropInkRow, Buffer) != 0) return x;
    }
    return kDropFallbackColumn;
}

void MoveAndDrawDrop(Drop& goutte, Frame Buffer) {
    // Half a row per frame.
    if (Loop % 2 == 0) ++goutte.Y;
    if (goutte.Y > goutte.YMax) {
        goutte.Y = kDropRestartRow;
        goutte.X = DropColumn(Buffer);
    }
    DrawMask(MotifGoutte, goutte.X, goutte.Y, Buffer);
}

}  // namespace egouttes

void DoGouttes(uint16_t Duree) {
    using namespace egouttes;
    const LoadedPicture loaded(ImageBateau, "gfx\\bato2.pcx");
    Bateau = CutSprite(ImageBateau, kBoatClear, 0, 0, kBoatWidth, kBoatHeight);
    ProgramPalette();
    SetUp();
    // Every frame writes all of EcranBuffer (sky, then sea) before it reads it.
    const RebuiltFrames rebuilt;
    while (SceneRunning(Duree)) {
        ComposeFrame();
        ShowFrame(Duree);
    }
    // The scenes after this one draw with index 0 and need it black.
    SetPalette2(0, 0, 0, 0);
}

}  // namespace quexal

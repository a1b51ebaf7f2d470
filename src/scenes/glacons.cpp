// A whisky tumbler on the left with six soft ice cubes drifting in the amber,
// their glows merging into contour rings; on the right a bouncing caption and
// two swaying cocktail glasses, red and blue; "TRUXOLEM" inside the tumbler.
#include "scenes/glacons.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/lines.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"
#include "graphics/wide_vectors.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

constexpr uint8_t kTextColour = 200;
constexpr uint8_t kWhisky = 65;
constexpr uint8_t kTumbler = 66;
constexpr uint8_t kRedGlass = 70;
constexpr uint8_t kBlueGlass = 71;
constexpr uint8_t kGlowCap = 64;  // a glow level, and the top of the ramp 1..64

TGlacon TabGlacons[6];  // blobs 1..6 at [0..5]

void ProgramPalette() {
    SetPalette2(0, 0, 0, 0);
    // Amber ramp for the glow levels, written from 64 (lightest) down to 1.
    for (i = 0; i <= 63; ++i)
        SetPalette2(static_cast<uint8_t>(64 - i), static_cast<uint8_t>(48 - i / 2),
                    static_cast<uint8_t>(40 - i / 2), static_cast<uint8_t>(i / 3));
    SetPalette2(kWhisky, 58, 50, 12);
    SetPalette2(kTumbler, 57, 56, 49);
    SetPalette2(kRedGlass, 63, 0, 0);
    SetPalette2(kBlueGlass, 0, 0, 63);
    SetPalette2(kTextColour, 63, 63, 63);
    for (int index = 210; index <= 255; ++index) SetPalette2(static_cast<uint8_t>(index), 0, 0, 0);
}

// Bounding box from (X, Y), Largeur wide and Hauteur high; the bowl is open
// at the top. 16-bit unsigned arithmetic throughout.
void DessineVerreCocktail(uint16_t X, uint16_t Y, uint16_t Largeur, uint16_t Hauteur, uint8_t Coul,
                          Frame Buffer) {
    const uint16_t xa = static_cast<uint16_t>(X + (5 * Largeur) / 11);
    const uint16_t xb = static_cast<uint16_t>(X + (6 * Largeur) / 11);
    const uint16_t y1 = static_cast<uint16_t>(Y + 2 * (Hauteur / 3));
    const uint16_t y2 = static_cast<uint16_t>(Y + (7 * Hauteur) / 8);
    const uint16_t yb = static_cast<uint16_t>(Y + Hauteur);
    const uint16_t xr = static_cast<uint16_t>(X + Largeur);
    const uint16_t yf = static_cast<uint16_t>(yb - 3);  // where the foot turns down
    Ligne(X, Y, xa, y1, Coul, Buffer);
    Ligne(xa, y1, xa, y2, Coul, Buffer);
    Ligne(xa, y2, X, yf, Coul, Buffer);
    Ligne(X, yf, X, yb, Coul, Buffer);
    Ligne(X, yb, xr, yb, Coul, Buffer);
    Ligne(xr, yb, xr, yf, Coul, Buffer);
    Ligne(xr, yf, xb, y2, Coul, Buffer);
    Ligne(xb, y2, xb, y1, Coul, Buffer);
    Ligne(xb, y1, xr, Y, Coul, Buffer);
}

// The tumbler: a double wall over columns 0..166 and rows 0..199, inner
// bottom on row 180 with rounded corners of radius 10, four bumps underneath.
void DessineVerreWhisky(uint8_t Coul, Frame Buffer) {
    // An inner corner: a quarter circle of radius 10 about (cx, 170), 0..90
    // degrees by 5, right of cx for side +1 and mirrored to its left for -1.
    auto corner = [&](int cx, int side) {
        for (int s = 0; s <= 18; ++s) {
            const Real48 a = 5 * s * kPi / 180.0;
            PutPixel(static_cast<uint16_t>(cx + side * Round(std::cos(a) * 10.0)),
                     static_cast<uint16_t>(170 + Round(std::sin(a) * 10.0)), Coul, Buffer);
        }
    };
    Ligne(0, 1, 0, 198, Coul, Buffer);
    Ligne(1, 199, 3, 199, Coul, Buffer);
    for (uint16_t b = 0; b <= 3; ++b) {
        Ligne(3 + 40 * b, 199, 23 + 40 * b, 193, Coul, Buffer);
        Ligne(23 + 40 * b, 193, 43 + 40 * b, 199, Coul, Buffer);
    }
    Ligne(163, 199, 165, 199, Coul, Buffer);
    Ligne(166, 198, 166, 1, Coul, Buffer);
    Ligne(165, 0, 162, 0, Coul, Buffer);
    Ligne(161, 1, 161, 170, Coul, Buffer);
    corner(151, +1);  // from (161, 170) to (151, 180)
    Ligne(151, 180, 15, 180, Coul, Buffer);
    corner(15, -1);  // from (5, 170) to (15, 180)
    Ligne(5, 170, 5, 1, Coul, Buffer);
    Ligne(4, 0, 1, 0, Coul, Buffer);
}

// Columns swing with a period of 180 frames; the rows of blobs 1 and 2 with
// 90 frames, the others with 360.
void PlaceBlobs() {
    auto column = [](int32_t offset, Real48 amplitude) {
        return static_cast<uint16_t>(80 +
                                     Round(std::cos((Loop + offset) * kPi / 90.0) * amplitude));
    };
    auto row = [](int32_t offset, Real48 divisor, Real48 amplitude) {
        return static_cast<uint16_t>(110 +
                                     Round(std::cos((Loop + offset) * kPi / divisor) * amplitude));
    };
    TabGlacons[0].X = column(0, 25.0);
    TabGlacons[0].Y = row(0, 45.0, 20.0);
    TabGlacons[1].X = column(20, 35.0);
    TabGlacons[1].Y = row(45, 45.0, 35.0);
    TabGlacons[2].X = column(40, 25.0);
    TabGlacons[2].Y = row(90, 180.0, 20.0);
    TabGlacons[3].X = column(60, 35.0);
    TabGlacons[3].Y = row(135, 180.0, 35.0);
    TabGlacons[4].X = column(80, 25.0);
    TabGlacons[4].Y = row(180, 180.0, 20.0);
    TabGlacons[5].X = column(100, 35.0);
    TabGlacons[5].Y = row(225, 180.0, 35.0);
}

// 0..5 pixels: |((k + Loop) % 10) - 5| for the letter at position k (1-based).
uint16_t LetterShift() { return static_cast<uint16_t>(std::abs((k + Loop) % 10 - 5)); }

void WriteCaption() {
    for (k = 1; k <= static_cast<int16_t>(ph1.size()); ++k)
        EcritLettreXY(static_cast<uint16_t>(10 * k + 162 + LetterShift()), 10, ph1[k - 1],
                      EcranBuffer);
    for (k = 1; k <= static_cast<int16_t>(ph2.size()); ++k)
        EcritLettreXY(172, static_cast<uint16_t>(11 * k + 15 + LetterShift()), ph2[k - 1],
                      EcranBuffer);
    for (k = 1; k <= static_cast<int16_t>(ph3.size()); ++k)
        EcritLettreXY(static_cast<uint16_t>(10 * k + 192 + LetterShift()), 120, ph3[k - 1],
                      EcranBuffer);
}

// Both glasses follow t = Loop * 10 degrees, evaluated left to right.
void DrawCocktailGlasses() {
    const Real48 t = Loop * kPi * 10.0 / 180.0;
    DessineVerreCocktail(static_cast<uint16_t>(210 + Round(std::cos(t) * 10.0)),
                         static_cast<uint16_t>(50 + Round(std::sin(t) * 5.0)),
                         static_cast<uint16_t>(80 + Round(std::cos(t) * 10.0)), 50, kRedGlass,
                         EcranBuffer);
    DessineVerreCocktail(static_cast<uint16_t>(230 - Round(std::cos(t) * 20.0)),
                         static_cast<uint16_t>(150 + Round(std::sin(t) * 2.0)),
                         static_cast<uint16_t>(60 + Round(std::cos(t) * 4.0)), 40, kBlueGlass,
                         EcranBuffer);
}

// Whisky from row 60 down, its sides following the tumbler's rounded corners;
// the fill takes only pixels still at 0, so the blob bands show through.
QUEXAL_WIDE_VECTORS void PourWhisky() {
    constexpr uint16_t kLeftEdgeBottoms[] = {172, 175, 176, 177, 178, 178, 178};   // cols 6..12
    constexpr uint16_t kRightEdgeBottoms[] = {178, 178, 178, 177, 176, 175, 172};  // 155..161
    for (uint16_t c = 0; c < 7; ++c)
        Ligne(6 + c, 60, 6 + c, kLeftEdgeBottoms[c], kWhisky, EcranBuffer);
    for (uint16_t y = 60; y <= 180; ++y) {
        uint8_t* row = EcranBuffer + PixelAddress(0, y);
        // Every byte written, its own value back where it is not 0: one plain
        // pass that the compiler does 16 to 64 pixels at a time.
        for (uint16_t x = 13; x <= 154; ++x) {
            const uint8_t v = row[x];
            row[x] = v == 0 ? kWhisky : v;
        }
    }
    for (uint16_t c = 0; c < 7; ++c)
        Ligne(155 + c, 60, 155 + c, kRightEdgeBottoms[c], kWhisky, EcranBuffer);
}

// The glow added at a squared distance d (0..32767): 1500 / d rounded, at
// least 1, and the cap at the centre. From d = 3001 on it is 1; below, a
// table worked out once.
int16_t GlowAt(int16_t d) {
    static const auto table = [] {
        std::array<int16_t, 3001> t{};
        t[0] = kGlowCap;
        for (int16_t n = 1; n <= 3000; ++n) t[n] = Max(static_cast<int16_t>(Round(1500.0 / n)), 1);
        return t;
    }();
    return d <= 3000 ? table[static_cast<size_t>(d)] : int16_t{1};
}

// The glow over a whole window of half sizes (dl, dh), row by row, worked out
// once for the last size asked for (every blob of the scene has the same).
// Held at the cap: past it the sum is capped all the same.
const std::vector<uint8_t>& GlowWindow(uint8_t dl, uint8_t dh) {
    static uint8_t madeL = 0, madeH = 0;
    static std::vector<uint8_t> window;
    if (window.empty() || madeL != dl || madeH != dh) {
        madeL = dl;
        madeH = dh;
        window.clear();
        for (int16_t dy = -dh; dy <= dh; ++dy)
            for (int16_t dx = -dl; dx <= dl; ++dx)
                window.push_back(static_cast<uint8_t>(
                    Min(GlowAt(static_cast<int16_t>(dx * dx + dy * dy)), kGlowCap)));
    }
    return window;
}

}  // namespace

void TGlacon::Init(uint16_t X, uint16_t Y, uint8_t Largeur, uint8_t Hauteur) {
    this->X = X;
    this->Y = Y;
    DemiLargeur = Largeur / 2;
    DemiHauteur = Hauteur / 2;
}

// Adds to what is already there, so overlapping blobs sum; a pixel the glow
// would leave at 1 is not written.
// Pixel (X + dx, Y + dy) is byte (320 (Y + dy) + X + dx) mod 65536: the
// row's start (320 (Y + dy) + X) in 16 bits, plus dx in 16 bits, as PutPixel
// would address it. A pixel the sum would leave at 1 or less held 0 under a
// glow of 1, so writing its old value back is the same as not writing it; a
// row that does not run past the end of the frame block is then one plain
// pass that the compiler does sixteen pixels at a time.
void TGlacon::Affiche() {
    const Frame buffer = EcranBuffer;
    const std::vector<uint8_t>& window = GlowWindow(DemiLargeur, DemiHauteur);
    const uint8_t* glow = window.data();
    const int width = 2 * DemiLargeur + 1;
    for (int16_t dy = -DemiHauteur; dy <= DemiHauteur; ++dy, glow += width) {
        const auto row = static_cast<uint16_t>(PixelAddress(0, static_cast<uint16_t>(Y + dy)) + X);
        const auto first = static_cast<uint16_t>(row - DemiLargeur);
        auto add = [](uint8_t old, uint8_t v) {
            const int c = Min(static_cast<int16_t>(old + v), kGlowCap);
            return static_cast<uint8_t>(c > 1 ? c : old);
        };
        if (first + width <= static_cast<int>(kFrameBlockBytes)) {
            uint8_t* out = buffer + first;
            for (int p = 0; p < width; ++p) out[p] = add(out[p], glow[p]);
        } else {
            for (int p = 0; p < width; ++p) {
                const auto at = static_cast<uint16_t>(first + p);
                buffer[at] = add(buffer[at], glow[p]);
            }
        }
    }
}

// Each glow level p goes to the top of its band of 20, capped at 64, and the
// lowest band goes black: min(p - p % 20 + 20, 64), 0 where that is below
// 21. For p in 0..255 that is 0 below 20, 40 below 40, 60 below 60 and 64
// from 60 up, written with comparisons that the compiler does 16, 32 or 64
// pixels at a time, as wide as the processor's vectors go.
QUEXAL_WIDE_VECTORS void CutGlowIntoBands() {
    for (uint16_t y = 15; y <= 165; ++y) {
        uint8_t* row = EcranBuffer + PixelAddress(0, y);
        for (uint16_t x = 0; x <= 160; ++x) {
            const uint8_t p = row[x];
            row[x] = static_cast<uint8_t>(p < 20 ? 0 : p < 40 ? 40 : p < 60 ? 60 : kGlowCap);
        }
    }
}

void DoGlacons(uint16_t Duree) {
    std::memset(EcranBuffer, 0, kFrameBytes);
    SetCouleurTexte(kTextColour);
    ph1 = "QUEXAL GLACON";
    ph2 = "DANS NOTRE";
    ph3 = "WHISKY";
    ProgramPalette();
    // The centres are replaced every frame before use.
    for (k = 1; k <= 6; ++k) TabGlacons[k - 1].Init(100, 100, 40, 40);

    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        PlaceBlobs();
        for (k = 1; k <= 6; ++k) TabGlacons[k - 1].Affiche();
        CutGlowIntoBands();
        WriteCaption();
        DrawCocktailGlasses();
        PourWhisky();
        DessineVerreWhisky(kTumbler, EcranBuffer);
        EcritTexteXY(10, 10, "TRUXOLEM", EcranBuffer);
        ShowFrame(Duree);
    }
}

}  // namespace quexal

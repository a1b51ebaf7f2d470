// A still picture, a blue gradient with the emblem shaded in dark reds, under
// four round spotlights that wander over it; inside a spot every pixel grows
// brighter within its own colour ramp. Caption above, signature unlit.
#include "scenes/dxogl2.h"

#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/real48.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

// Three ramps of 32 entries: grey 0..31, red 32..63, blue 64..95; the ramp of
// a colour c is c / 32. Entries 96..255 are black and never drawn with.
constexpr uint8_t kRampLength = 32;
constexpr uint8_t kBlueTop = 95;
constexpr uint8_t kRedBottom = 32;
constexpr uint8_t kInk = 254;

// The emblem covers picture columns 0..313 and rows 0..68, shown 50 rows down.
constexpr uint16_t kEmblemWidth = 314;
constexpr uint16_t kEmblemHeight = 69;
constexpr uint16_t kEmblemTop = 50;

constexpr uint8_t kSpotRadius = 15;

TPCXImg ImageMasque;
uint16_t Lum1X, Lum1Y, Lum2X, Lum2Y;

// 0 on row 0 up to 31 on row 199.
int32_t GradientStep(uint16_t row) { return Round(row / 199.0 * 31.0); }

void ProgrammePalette() {
    for (k = 0; k < kRampLength; ++k) {
        const auto v = static_cast<uint8_t>(2 * k);
        SetPalette2(static_cast<uint8_t>(k), v, v, v);
        SetPalette2(static_cast<uint8_t>(32 + k), v, 0, 0);
        SetPalette2(static_cast<uint8_t>(64 + k), 0, 0, v);
    }
    for (int index = 96; index <= 255; ++index) SetPalette2(static_cast<uint8_t>(index), 0, 0, 0);
}

// A row's step worked out once.
void PrepareFond() {
    for (uint16_t y = 0; y < kScreenHeight; ++y)
        std::memset(FondBuffer + PixelAddress(0, y), kBlueTop - GradientStep(y), kScreenWidth);
    for (uint16_t y = 0; y < kEmblemHeight; ++y) {
        const auto red = static_cast<uint8_t>(kRedBottom + GradientStep(y));
        for (uint16_t x = 0; x < kEmblemWidth; ++x)
            if (ImageMasque.GetPoint(x, y) == kInk)
                PutPixel(x, static_cast<uint16_t>(y + kEmblemTop), red, FondBuffer);
    }
}

}  // namespace

// The root of a whole sum of squares is at least Rayon exactly when the sum
// is at least Rayon squared (the root of Rayon squared is exact, and of one
// less lies far below Rayon for any radius a byte holds), so the test stays
// in integers.
void EclaireDisquePlain(uint16_t X, uint16_t Y, uint8_t Rayon, uint8_t Ajout) {
    const Frame buffer = EcranBuffer;
    const int r = Rayon;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            if (dy * dy + dx * dx >= r * r) continue;
            const auto x = static_cast<uint16_t>(X + dx);
            const auto y = static_cast<uint16_t>(Y + dy);
            const uint8_t c = GetPixel(x, y, buffer);
            const auto top = static_cast<int16_t>((c / kRampLength + 1) * kRampLength - 1);
            // The sum is kept in 16 bits: 250 + 8 caps at 255 instead of wrapping.
            const int16_t v = Min(static_cast<int16_t>(c + Ajout), top);
            if (v > 0) PutPixel(x, y, static_cast<uint8_t>(v), buffer);
        }
}

// A disc wholly inside the frame, row by row: each row of the disc is one run
// of bytes, every byte of it raised alike. The ramp's top is c with its low
// five bits set; a pixel left alone by the plain form (v = 0) was 0 and is
// written 0 again.
void EclaireDisque(uint16_t X, uint16_t Y, uint8_t Rayon, uint8_t Ajout) {
    const int r = Rayon;
    if (X < r || X + r >= kScreenWidth || Y < r || Y + r >= kScreenHeight)
        return EclaireDisquePlain(X, Y, Rayon, Ajout);
    const Frame buffer = EcranBuffer;
    int half = r;  // the row's half width: dx * dx + dy * dy < r * r for |dx| <= half
    for (int dy = 0; dy < r; ++dy) {
        while (half >= 0 && half * half + dy * dy >= r * r) --half;
        for (const int row : {Y - dy, Y + dy}) {
            uint8_t* p = buffer + row * kScreenWidth + X - half;
            for (int n = 0; n <= 2 * half; ++n) {
                const unsigned c = p[n];
                const unsigned sum = c + Ajout;
                const unsigned top = c | (kRampLength - 1u);
                p[n] = static_cast<uint8_t>(sum < top ? sum : top);
            }
            if (dy == 0) break;
        }
    }
}

void DoDxogl(uint16_t Duree) {
    const LoadedPicture loaded(ImageMasque, "gfx\\opengl2.pcx");
    ProgrammePalette();
    PrepareFond();

    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        CopyPage(FondBuffer, EcranBuffer);
        SetCouleurTexte(38);
        EcritTexteXY(82, 148, "MAIS CA MARCHE !", EcranBuffer);
        SetCouleurTexte(43);
        EcritTexteXY(80, 150, "MAIS CA MARCHE !", EcranBuffer);

        // a / 90 turns once in 180 frames, a / 45 in 90, a / 20 in 40.
        const Real48 a = Loop * kPi;
        Lum1X = static_cast<uint16_t>(Round(std::cos(a / 90.0) * 100.0) + 160);
        Lum1Y = static_cast<uint16_t>(Round(std::sin(a / 20.0) * 10.0) + 150);
        EclaireDisque(Lum1X, Lum1Y, kSpotRadius, 7);
        Lum2X = static_cast<uint16_t>(Round(std::cos(a / 90.0) * 100.0) + 160);
        Lum2Y = static_cast<uint16_t>(Round(std::sin(a / 90.0) * 50.0) + 100);
        EclaireDisque(Lum2X, Lum2Y, kSpotRadius, 5);
        EclaireDisque(static_cast<uint16_t>(Round(std::cos(a / 45.0) * 140.0) + 160),
                      static_cast<uint16_t>(Round(std::sin(a / 90.0) * 55.0) + 100), kSpotRadius,
                      4);
        EclaireDisque(static_cast<uint16_t>(Round(std::cos(a / 90.0) * 140.0) + 160),
                      static_cast<uint16_t>(Round(std::sin(a / 20.0) * 55.0) + 100), kSpotRadius,
                      8);

        EcritTexteXY(220, 180, "TRUXOLEM", EcranBuffer);
        ShowFrame(Duree);
    }
}

}  // namespace quexal

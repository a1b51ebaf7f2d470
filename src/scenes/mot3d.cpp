// On black: "QUEXAL MOTEUR 3D" running letter by letter along a figure-of-eight,
// a breathing wireframe tube, a pendulum lighting a red ball over its shadow, a
// spinning solid of revolution, a late second caption line and the signature.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/lines.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "scenes/mot3d_sphere.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

constexpr int16_t kRingCount = 15;
constexpr int16_t kRingPoints = 7;

struct TPointAnneau {
    uint16_t RayonX;  // pixels
    uint16_t RayonY;  // pixels
    int16_t Angle;    // whole degrees, reduced mod 360 only where used
};

struct TAnneau {
    uint16_t X;                            // centre column, always 100
    uint16_t Y;                            // centre row
    TPointAnneau Points[kRingPoints + 1];  // 1..7
};

// 1..15, ring 1 at the top.
TAnneau Anneaux[kRingCount + 1];

// Screen position of point p of ring r, coordinates cut to 16 bits.
TPoint RingPoint(int r, int p) {
    const TAnneau& a = Anneaux[r];
    const TPointAnneau& q = a.Points[p];
    const int d = q.Angle % 360;
    return {static_cast<uint16_t>(Round(CosTab[d] * q.RayonX) + a.X),
            static_cast<uint16_t>(Round(SinTab[d] * q.RayonY) + a.Y)};
}

void Line(TPoint a, TPoint b, uint8_t Coul) { Ligne(a.X, a.Y, b.X, b.Y, Coul, EcranBuffer); }

void SetUp() {
    SetCouleurTexte(5);
    ph1 = "QUEXAL MOTEUR 3D";
    ph2 = "J ' T E   J U R E  !";
    ph3 = "TRUXOLEM";
    for (l = 1; l <= kRingCount; ++l) {
        Anneaux[l].X = 100;
        Anneaux[l].Y = static_cast<uint16_t>(10 * l + 15);
    }
    for (k = 0; k <= 9; ++k) SetPalette2(20 + k, 2 * k, 4 * k + 9, 6 * k + 9);
    for (k = 0; k <= 19; ++k) SetPalette2(69 - k, 2 * k, 0, 0);
    SetPalette2(70, 53, 50, 30);
    SetPalette2(71, 25, 40, 3);
    for (k = 0; k <= 6; ++k) SetPalette2(161 + k, 25 - 3 * k, 3 * k + 3, 20 - 2 * k);
    for (l = 1; l <= kRingCount; ++l)
        for (k = 1; k <= kRingPoints; ++k)
            Anneaux[l].Points[k] = {60, 10, static_cast<int16_t>(51 * k)};
}

void DrawCaption() {
    for (k = 1; k <= static_cast<int16_t>(ph1.size()); ++k) {
        const int32_t t = Loop + 10 * k;
        SetCouleurTexte(static_cast<uint8_t>(20 + std::abs(Round(SinTab[t % 360] * 9.0))));
        const int32_t x = 80 - Round(CosTab[(2 * t + 90) % 360] * 80.0);
        const int32_t y = Round(SinTab[t % 360] * 50.0) + 50;
        EcritTexteXY(static_cast<uint16_t>(x), static_cast<uint16_t>(y), ph1.substr(16 - k, 1),
                     EcranBuffer);
    }
}

void DrawTube() {
    // A triangle wave: the points turn one way for 312 frames, back for the next 312.
    const int32_t turn = std::abs(Loop % 624 - 312);
    // Each cosine worked out once: the rings share the sway's.
    const Real48 sway = std::cos((Loop + 50) * kPi / 45.0);
    for (l = 1; l <= kRingCount; ++l) {
        const Real48 breath = std::cos((Loop + 5 * l) * kPi / 45.0);
        const auto rx = static_cast<uint16_t>(Round(breath * 20.0) + 40);
        const auto ry = static_cast<uint16_t>(Round(breath * 5.0) + 8);
        for (k = 1; k <= kRingPoints; ++k)
            Anneaux[l].Points[k] = {rx, ry, static_cast<int16_t>(turn + 51 * k)};
        Anneaux[l].Y = static_cast<uint16_t>(10 * l + 15 + Round(sway * l));
    }
    // Every point worked out once, where it is plotted, for the lines after.
    TPoint at[kRingCount + 1][kRingPoints + 1];
    for (l = 1; l <= kRingCount; ++l)
        for (k = 1; k <= kRingPoints; ++k) {
            const TPoint p = at[l][k] = RingPoint(l, k);
            PutPixel(p.X, p.Y, 15, EcranBuffer);
        }
    for (l = 1; l <= kRingCount - 1; ++l)
        for (k = 1; k <= kRingPoints; ++k)
            Line(at[l][k], at[l + 1][k], static_cast<uint8_t>(160 + k));
    // Only the top and the bottom ring get an outline.
    for (const int16_t ring : {int16_t{1}, kRingCount}) {
        l = ring;
        for (k = 1; k <= kRingPoints; ++k)
            Line(at[l][k], at[l][k % kRingPoints + 1], static_cast<uint8_t>(160 + k));
    }
}

void DrawPendulum() {
    const int32_t s = Round(std::cos(Loop / 10.0) * 10.0);  // -10..10
    Disque(static_cast<uint16_t>(250 - s), 94, static_cast<uint16_t>(20 - s / 4), 5, 1, 18,
           EcranBuffer);
    DessineSphereTable(250, 80, static_cast<uint16_t>(250 + s), 70, 20, 50, EcranBuffer);
    Ligne(250, 0, static_cast<uint16_t>(250 + s), 40, 14, EcranBuffer);
    Disque(static_cast<uint16_t>(250 + s), 40, 5, 5, 1, 70, EcranBuffer);
}

// Ring points of the solid: a in degrees, q the profile radius; the vertical
// radii are real halves.
TPoint SolidTop(int a, int q) {
    return {static_cast<uint16_t>(Round(CosTab[a] * q) + 260),
            static_cast<uint16_t>(Round(SinTab[a] * (q / 2.0)) + 135)};
}
TPoint SolidMiddle(int a, int q) {
    return {static_cast<uint16_t>(Round(CosTab[a] * (q - 10)) + 260),
            static_cast<uint16_t>(Round(SinTab[a] * (q / 2.0 - 10.0)) + 150)};
}
TPoint SolidBottom(int a, int q) {
    return {static_cast<uint16_t>(Round(CosTab[a] * q) + 260),
            static_cast<uint16_t>(Round(SinTab[a] * (q / 2.0)) + 160)};
}

void DrawSolid() {
    constexpr uint8_t kColour = 71;
    const TPoint up{260, static_cast<uint16_t>(Round(std::cos(Loop / 20.0) * 10.0) + 115)};
    const TPoint down{260, static_cast<uint16_t>(Round(std::cos(Loop / 30.0) * 10.0) + 185)};
    for (k = 1; k <= 12; ++k) {
        const int a = (Loop + 30 * k) % 360;
        const int a2 = (Loop + 30 * (k + 1)) % 360;
        l = static_cast<int16_t>(Round(std::cos((Loop + 30 * k) * kPi / 20.0) * 10.0) + 40);
        o = static_cast<int16_t>(Round(std::cos((Loop + 30 * (k + 1)) * kPi / 20.0) * 10.0) + 40);
        Line(SolidTop(a, l), up, kColour);
        Line(SolidTop(a, l), SolidTop(a2, o), kColour);
        Line(SolidTop(a, l), SolidMiddle(a, l), kColour);
        Line(SolidMiddle(a, l), SolidMiddle(a2, o), kColour);
        Line(SolidMiddle(a, l), SolidBottom(a, l), kColour);
        Line(SolidBottom(a, l), down, kColour);
        Line(SolidBottom(a, l), SolidBottom(a2, o), kColour);
    }
}

void DrawSecondLine() {
    for (k = 1; k <= static_cast<int16_t>(ph2.size()); ++k) {
        // Set for every letter, drawn or not: the signature keeps the last one.
        SetCouleurTexte(static_cast<uint8_t>(20 + std::abs((Loop / 2 + k) % 18 - 9)));
        // The literal 20, not the length: letter k shows from frame 171 + 4k.
        if (4 * (20 - k) + Loop <= 250) continue;
        const Real48 theta = ((Exposant(-1, k) * kPi) * Loop) / (2 * k + 10);
        EcritLettreXY(static_cast<uint16_t>(15 * k + Round(std::cos(theta) * 5.0)),
                      static_cast<uint16_t>(Round(std::sin(theta) * 5.0) + 180), ph2[k - 1],
                      EcranBuffer);
    }
}

void DrawSignature() {
    for (k = 1; k <= static_cast<int16_t>(ph3.size()); ++k)
        EcritLettreXY(
            static_cast<uint16_t>(10 * k + 220),
            static_cast<uint16_t>(Round(std::cos((Loop + 40 * k) * kPi / 45.0) * 4.0) + 10),
            ph3[k - 1], EcranBuffer);
}

}  // namespace

void DoMot3D(uint16_t Duree) {
    SetUp();
    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        DrawCaption();
        DrawTube();
        DrawPendulum();
        DrawSolid();
        DrawSecondLine();
        DrawSignature();
        ShowFrame(Duree);
    }
}

}  // namespace quexal

// On black: nine gear outlines turning at their own speeds over grey dust
// drifting to the right, "QUEXALAMBITION..." spread along a spoke turning
// clockwise about the middle of the screen, and a sliding, pulsing signature.
#include "scenes/engrenages.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

constexpr int kGearCount = 9;
constexpr int kDustCount = 450;

// Gears 0 and 3 share a centre, as do 2 and 4; gear 1 sits on the top edge.
constexpr TEngrenage kGearsAtStart[kGearCount] = {
    {100, 100, 60, 1, 72, 88, 12},  {220, 0, 40, -1, 60, 80, 11},    {211, 110, 0, -1, 20, 26, 15},
    {100, 100, 360, 1, 42, 60, 13}, {211, 110, 370, -1, 42, 60, 14}, {181, 149, 5, 1, 20, 26, 16},
    {256, 90, 29, 1, 20, 26, 17},   {271, 170, 0, -14, 10, 14, 18},  {296, 180, 11, 14, 10, 14, 19},
};

TEngrenage TabEngrenages[kGearCount];
TPoussiere Poussieres[kDustCount];
uint8_t CoulSignature;  // the signature's colour, also its column

void PutPixelClip(uint16_t X, uint16_t Y, uint8_t Coul, Frame Buffer) {
    if (X < kScreenWidth && Y < kScreenHeight) PutPixel(X, Y, Coul, Buffer);
}

void InitPoussiere(TPoussiere& P) {
    P.X = 0;
    P.Y = Random(200);
    P.Coul = static_cast<uint8_t>(52 + Random(11));
    P.Vitesse = static_cast<int8_t>(1 + Random(4));
}

void AffichePoussiere(const TPoussiere& P) { PutPixel(P.X, P.Y, P.Coul, EcranBuffer); }

void SetPalette() {
    SetPalette2(11, 32, 11, 19);
    SetPalette2(12, 39, 13, 26);
    SetPalette2(13, 37, 27, 38);
    SetPalette2(14, 46, 36, 42);
    SetPalette2(15, 30, 35, 30);
    SetPalette2(16, 30, 45, 30);
    SetPalette2(17, 30, 55, 30);
    SetPalette2(18, 63, 63, 50);
    SetPalette2(19, 50, 63, 63);
    for (int c = 20; c <= 30; ++c) {  // signature, light to dark blue
        const int v = 22 - 2 * (c - 20);
        SetPalette2(static_cast<uint8_t>(c), v, v, 63 - 5 * (c - 20));
    }
    for (int c = 41; c >= 31; --c) {  // caption, dark olive (31) to pale yellow (41)
        const int v = 63 - 5 * (41 - c);
        SetPalette2(static_cast<uint8_t>(c), v, v, 30 - 3 * (41 - c));
    }
    for (int c = 52; c <= 62; ++c) {  // dust, grey 60 down to black
        const int v = 60 - 6 * (c - 52);
        SetPalette2(static_cast<uint8_t>(c), v, v, v);
    }
}

void SetUp() {
    std::memset(EcranBuffer, 0, kFrameBytes);
    SetPalette();
    std::memcpy(TabEngrenages, kGearsAtStart, sizeof TabEngrenages);
    for (i = 0; i < kDustCount; ++i) {
        InitPoussiere(Poussieres[i]);
        Poussieres[i].X = Random(320);
    }
    ph1 = "QUEXALAMBITION...";
    CoulTxt = 0;
}

// Over 20 frames: 21, 22 ... 30, 30, 29 ... 22, 20.
void NextSignatureColour() {
    CoulTxt = static_cast<uint8_t>((CoulTxt + 1) % 20);
    CoulSignature = static_cast<uint8_t>(CoulTxt <= 10 ? CoulTxt + 20 : 41 - CoulTxt);
    SetCouleurTexte(CoulSignature);
}

// Letter n stands 10*(n - L / 2) pixels from (160, 100) along the direction
// theta, clockwise on the screen; the letters stay upright. Near theta = 90 the
// last letter's cell reaches row 200, so its rows are clipped there.
void DrawSpoke() {
    l = static_cast<int16_t>(ph1.size());
    k = static_cast<int16_t>(l / 2);
    const int theta = (4 * Loop) % 360;
    for (i = 1; i <= l; ++i) {
        const int d = (i + Loop) % 20;
        const auto coul = static_cast<uint8_t>(31 + std::abs(d - 10));
        SetCouleurTexte(coul);
        const int step = 10 * (i - k);
        EcritLettreClip(static_cast<uint16_t>(160 + Round(CosTab[theta] * step)),
                        static_cast<uint16_t>(100 + Round(SinTab[theta] * step)), ph1[i - 1], coul,
                        EcranBuffer);
    }
}

// Cos and Sin of n * pi / 180 for a whole number of degrees n, the values the
// outline's formula gives, kept once worked out for n in -4096..4095: the
// gears turn through the same angles frame after frame.
struct CosSin {
    Real48 cos, sin;
};
CosSin AtDegrees(int32_t n) {
    constexpr int32_t kKept = 4096;
    auto work = [](int32_t d) {
        const Real48 a = d * kPi / 180.0;
        return CosSin{std::cos(a), std::sin(a)};
    };
    static std::vector<CosSin> kept(2 * kKept, CosSin{NAN, NAN});
    if (n < -kKept || n >= kKept) return work(n);
    CosSin& k = kept[static_cast<size_t>(n + kKept)];
    if (std::isnan(k.cos)) k = work(n);
    return k;
}

// The rounded offsets from a gear's centre of its points at a whole degree n,
// Round(cos * r) and Round(sin * r), for the hub's radius (outer div 8) and
// every radius inner..outer: they depend on n and the radii alone, and each
// degree comes back frame after frame as the gear turns. Kept for n in
// -2048..2047 (every degree the scene's gears reach), for each of the few
// pairs of radii they have.
class GearOffsets {
public:
    // No offset of a radius below 256 is this.
    static constexpr int16_t kNotYet = INT16_MIN;

    GearOffsets(uint8_t inner, uint8_t outer) : inner_(inner), outer_(outer) {}
    bool For(uint8_t inner, uint8_t outer) const { return inner == inner_ && outer == outer_; }
    // The offsets at n as x, y pairs, the hub's first, then radius inner on,
    // each kNotYet until worked out (Offset does it), valid until the next
    // call; nullptr outside the degrees kept.
    int16_t* At(int32_t n) {
        if (n < -kKept || n >= kKept) return nullptr;
        int32_t& first = first_[static_cast<size_t>(n + kKept)];
        if (first < 0) {
            first = static_cast<int32_t>(store_.size());
            store_.resize(store_.size() + 2 * (outer_ - inner_ + 2u), kNotYet);
        }
        return store_.data() + first;
    }
    // The pair at n for the radius, worked out in place the first time: only
    // the points a frame draws are worked out, as the plain form does.
    static const int16_t* Offset(int16_t* pair, int32_t n, int radius) {
        if (pair[0] == kNotYet) {
            const CosSin a = AtDegrees(n);
            pair[0] = static_cast<int16_t>(Round(a.cos * radius));
            pair[1] = static_cast<int16_t>(Round(a.sin * radius));
        }
        return pair;
    }

private:
    static constexpr int32_t kKept = 2048;
    uint8_t inner_, outer_;
    std::vector<int32_t> first_ = std::vector<int32_t>(2 * kKept, -1);  // into store_
    std::vector<int16_t> store_;
};

GearOffsets& OffsetsFor(uint8_t inner, uint8_t outer) {
    static std::vector<GearOffsets> kept;
    for (GearOffsets& g : kept)
        if (g.For(inner, outer)) return g;
    return kept.emplace_back(inner, outer);
}

}  // namespace

// Counted in locals, the gear's fields among them (the pixel writes could
// alias them, so read through E they would be loaded again after each one).
void DessineEngrenagePlain(Frame Buffer, TEngrenage& E) {
    const uint16_t x = E.X, y = E.Y;
    const uint8_t inner = E.RayonInt, outer = E.RayonExt, coul = E.Coul;
    const int32_t angle = E.Angle;
    uint8_t rho = inner;  // rim radius, kept from one step to the next
    for (uint16_t step = 0; step <= 359; ++step) {
        const CosSin a = AtDegrees(angle + step);
        if (step % 20 == 0) rho = inner;
        if (step % 40 == 0) rho = outer;
        // Coordinates are summed in 16 bits: a point left of or above the
        // frame wraps to a large value and the clip drops it.
        auto at = [&](int radius) {
            PutPixelClip(static_cast<uint16_t>(x + Round(a.cos * radius)),
                         static_cast<uint16_t>(y - Round(a.sin * radius)), coul, Buffer);
        };
        at(outer / 8);
        if (step % 20 != 0)
            at(rho);
        else
            for (int r = inner; r <= outer; ++r) at(r);
    }
}

// As the plain form, with each point's offsets kept; a gear turned out
// of the degrees kept, or with its rim inside its hub, is drawn by the plain
// form. The 360 steps are 18 runs of 20, each a flank step and 19 rim steps
// at one radius (the tip in even runs, the root in odd ones); a gear whose
// rim lies wholly inside the frame (no offset is larger than the tip radius)
// needs no clip test.
void DessineEngrenage(Frame Buffer, TEngrenage& E) {
    const uint16_t x = E.X, y = E.Y;
    const uint8_t inner = E.RayonInt, outer = E.RayonExt, coul = E.Coul;
    const int32_t angle = E.Angle;
    GearOffsets& offsets = OffsetsFor(inner, outer);
    if (inner > outer || !offsets.At(angle) || !offsets.At(angle + 359))
        return DessineEngrenagePlain(Buffer, E);
    const bool inside =
        x >= outer && x + outer < kScreenWidth && y >= outer && y + outer < kScreenHeight;
    const Frame buffer = Buffer;
    const int hub = outer / 8;
    auto draw = [&](auto plot) {
        for (int run = 0; run < 18; ++run) {
            int32_t n = angle + 20 * run;
            int16_t* at = offsets.At(n);
            plot(at, n, 0, hub);
            for (int r = inner; r <= outer; ++r) plot(at, n, 1 + (r - inner), r);
            const int rho = run % 2 == 0 ? outer : inner;
            for (int step = 1; step < 20; ++step) {
                ++n;
                at = offsets.At(n);
                plot(at, n, 0, hub);
                plot(at, n, 1 + (rho - inner), rho);
            }
        }
    };
    if (inside) {
        draw([&](int16_t* at, int32_t n, int index, int radius) {
            const int16_t* o = GearOffsets::Offset(at + 2 * index, n, radius);
            PutPixel(static_cast<uint16_t>(x + o[0]), static_cast<uint16_t>(y - o[1]), coul,
                     buffer);
        });
    } else {
        // Coordinates are summed in 16 bits: a point left of or above the
        // frame wraps to a large value and the clip drops it.
        draw([&](int16_t* at, int32_t n, int index, int radius) {
            const int16_t* o = GearOffsets::Offset(at + 2 * index, n, radius);
            PutPixelClip(static_cast<uint16_t>(x + o[0]), static_cast<uint16_t>(y - o[1]), coul,
                         buffer);
        });
    }
}

void MouvementPoussiere(TPoussiere& P) {
    P.X = static_cast<uint16_t>(P.X + P.Vitesse);
    if (P.X > 319) InitPoussiere(P);
}

void EcritLettreClip(uint16_t X, uint16_t Y, char C, uint8_t Coul, Frame Buffer) {
    for (uint16_t dy = 0; dy < kGlyphHeight; ++dy) {
        const auto y = static_cast<uint16_t>(Y + dy);
        if (y >= kScreenHeight) break;
        for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
            if (GlyphInk(C, dx, dy)) PutPixel(static_cast<uint16_t>(X + dx), y, Coul, Buffer);
    }
}

void DoEngrenages(uint16_t Duree) {
    SetUp();
    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        NextSignatureColour();
        std::memset(EcranBuffer, 0, kFrameBytes);
        EcritTexteXY(CoulSignature, 0, "TRUXOLEM", EcranBuffer);
        DrawSpoke();
        // Dust covers the caption and the signature; gears cover everything.
        for (i = 0; i < kDustCount; ++i) {
            MouvementPoussiere(Poussieres[i]);
            AffichePoussiere(Poussieres[i]);
        }
        for (m = 0; m < kGearCount; ++m) {
            TEngrenage& g = TabEngrenages[m];
            g.Angle = static_cast<int16_t>(g.Angle + g.Vitesse);  // 16-bit wrap
            DessineEngrenage(EcranBuffer, g);
        }
        // No retrace wait before the copy.
        ShowPage();
        EndFrame(Duree);
    }
}

}  // namespace quexal

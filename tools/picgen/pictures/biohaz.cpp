// The title picture: a hazard emblem as ink 254 on 0, and the colour table
// that gives the whole title scene its look (dots and ring letters, caption
// faces, emblem, heartbeat trace, monitor, shadows), plus the three entries
// the wireframe scene after it borrows (14 string, 15 tube points, 18 shadow).
#include <algorithm>
#include <cmath>

#include "picture.h"

namespace picgen {

namespace {

constexpr uint8_t kInk = 254;

// The emblem's centre and its unit in pixels. The top crescent's horns reach
// row 42 at columns 136 and 171, just clear of the first caption; the lower
// crescents end above row 150, clear of the quoted title.
constexpr double kCentreX = 154.0;
constexpr double kCentreY = 100.0;
constexpr double kUnit = 2.4;

// In units: each crescent is a disc of radius 15 whose centre lies 11 out
// from the emblem's centre, bitten by a disc of radius 10.5 centred 16.5 out.
constexpr double kOuterOffset = 11.0, kOuterRadius = 15.0;
constexpr double kBiteOffset = 16.5, kBiteRadius = 10.2;
constexpr double kRingInner = 12.6, kRingOuter = 16.0;
constexpr double kHoleRadius = 3.0;
constexpr double kGap = 1.0;  // the clear line between touching parts

constexpr double kPi = 3.14159265358979323846;

struct Axis {
    double dx, dy;  // outward, screen y downward
};

// Crescents point up, lower left and lower right.
Axis CrescentAxis(int n) {
    const double a = -kPi / 2 + n * 2 * kPi / 3;
    return {std::cos(a), std::sin(a)};
}

// Distance in units from (u, v) (units, from the emblem's centre) to the
// centre of a disc lying offset units out along axis n.
double DistanceTo(double u, double v, int n, double offset) {
    const Axis ax = CrescentAxis(n);
    return std::hypot(u - ax.dx * offset, v - ax.dy * offset);
}

// Inside crescent n, grown outward by grow units (grow < 0 shrinks it).
bool InCrescent(double u, double v, int n, double grow) {
    return DistanceTo(u, v, n, kOuterOffset) <= kOuterRadius + grow &&
           DistanceTo(u, v, n, kBiteOffset) > kBiteRadius - grow;
}

bool InEmblem(double u, double v) {
    const double r = std::hypot(u, v);
    if (r <= kHoleRadius) return false;
    for (int n = 0; n < 3; ++n)
        if (InCrescent(u, v, n, 0)) return true;
    if (r < kRingInner || r > kRingOuter) return false;
    for (int n = 0; n < 3; ++n)
        if (InCrescent(u, v, n, kGap)) return false;
    return true;
}

// Hue h (0..1 around the circle) at full saturation and value v.
Rgb Hue(double h, double v) {
    const double k6 = std::fmod(h, 1.0) * 6;
    auto channel = [&](double n) {
        const double x = std::fmod(n + k6, 6.0);
        const double c = 1 - std::max(0.0, std::min({x, 4 - x, 1.0}));
        return static_cast<uint8_t>(std::lround(255 * v * c));
    };
    return {channel(5), channel(3), channel(1)};
}

void Colours(Picture& pic) {
    auto& pal = pic.palette;
    // 0..41: dots (0..32) and ring letters (5 far .. 41 near): from black
    // through night blue and cyan to white.
    struct Stop {
        int at;
        Rgb c;
    };
    const Stop stops[] = {{0, {0, 0, 0}},      {5, {14, 20, 66}},     {18, {22, 46, 100}},
                          {26, {0, 170, 235}}, {34, {110, 235, 255}}, {41, {240, 255, 255}}};
    for (int s = 0; s + 1 < 6; ++s)
        for (int e = stops[s].at; e <= stops[s + 1].at; ++e)
            pal[e] = Mix(stops[s].c, stops[s + 1].c,
                         static_cast<double>(e - stops[s].at) / (stops[s + 1].at - stops[s].at));
    // The far half of the ring stays dim, so 18 on the ramp is a dark steel
    // blue: the ball's shadow in the next scene. 15, the captions' shadow, is
    // white: the letters glint as they pass it, softened by 14, which is also
    // the next scene's pendulum string.
    const Rgb white{255, 255, 255};
    pal[15] = white;
    pal[14] = Mix(pal[14], white, 0.5);
    // 96..159: the caption faces, once around the hue circle; the darker
    // hues (blue above all) are lifted toward white to stay legible on black.
    for (int e = 96; e <= 159; ++e) {
        const Rgb h = Hue((e - 96) / 64.0, 1.0);
        const double luma = (0.30 * h.r + 0.59 * h.g + 0.11 * h.b) / 255;
        pal[e] = Mix(h, white, 0.4 * (1 - luma));
    }
    // 200 (and the ink itself): warning yellow.
    pal[200] = {255, 206, 0};
    pal[kInk] = pal[200];
    // 211..236: the trace, the head 211 white-hot phosphor fading to a dim
    // green tail at 236.
    for (int e = 211; e <= 236; ++e) {
        const double t = (e - 211) / 25.0;
        pal[e] = Mix(Mix({210, 255, 200}, {40, 255, 90}, t * 4), {0, 70, 25}, (t - 0.25) / 0.75);
    }
    pal[252] = {0, 92, 44};  // grid
    pal[253] = {0, 26, 14};  // glass
}

}  // namespace

Picture MakeBiohaz(const ArtFolder&) {
    Picture pic(320, 200, 0);
    pic.FillWhere(
        [](double x, double y) { return InEmblem((x - kCentreX) / kUnit, (y - kCentreY) / kUnit); },
        kInk);
    Colours(pic);
    return pic;
}

}  // namespace picgen

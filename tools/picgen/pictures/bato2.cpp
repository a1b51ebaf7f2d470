// The boat of the night sea, 70 x 110: a sloop seen from the side, bow to the
// right, with a wheelhouse whose window is lit, a masthead lamp glowing in the
// dark, moonlight on the sails and on the rim of the hull. Its waterline sits
// on row 98; the hull goes on below it, since the scene's wavy sea paints over
// rows 95..105 as the boat bobs. Every value is an entry of 62..255 and 246 is
// transparent; the scene programs entries 62..255 from this table.
#include <algorithm>
#include <cmath>

#include "picture.h"

namespace picgen {

namespace {

constexpr int kWidth = 70;
constexpr int kHeight = 110;
constexpr uint8_t kClear = 246;

// Ramps of 16 entries, dark to light.
constexpr int kHull = 62;
constexpr int kSail = 78;
constexpr int kGlow = 94;
constexpr int kWindow = 110;
constexpr int kCabin = 126;
constexpr int kMetal = 142;
constexpr int kRed = 158;
constexpr int kRim = 174;
constexpr int kWood = 190;
constexpr int kRampLength = 16;

// The scene's sky, index 0 programmed as (5, 5, 20) on the DAC's 0..63 scale.
constexpr Rgb kSky = {20, 20, 80};
constexpr double kWaterline = 98.0;

// Entry of ramp at brightness t in 0..1.
uint8_t Shade(int ramp, double t) {
    const int step = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kRampLength - 1)));
    return static_cast<uint8_t>(ramp + step);
}

// Paints every pixel for which colour(x, y) at its centre gives an entry;
// a negative answer leaves the pixel as it is.
template <class Colour>
void Paint(Picture& pic, Colour colour) {
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            const int v = colour(x + 0.5, y + 0.5);
            if (v >= 0) pic.Set(x, y, static_cast<uint8_t>(v));
        }
}

// A soft light in the open sky around it: the glow ramp falling off from the
// centre into the sky's own colour. What is already drawn keeps its colour.
void Halo(Picture& pic, double cx, double cy, double radius, double strength) {
    Paint(pic, [&](double x, double y) {
        const double d = std::hypot(x - cx, y - cy) / radius;
        if (d > 1.0) return -1;
        const double t = strength * (1.0 - d) * std::exp(-2.5 * d);
        const int current = pic.Get(static_cast<int>(x), static_cast<int>(y));
        const int mine = Shade(kGlow, t);
        // Two halos overlapping keep the brighter one.
        if (current >= kGlow && current < kGlow + kRampLength) return std::max(current, mine);
        return current == kClear ? mine : -1;
    });
}

// The deck edge, highest at the bow: row of the sheer at column x.
double Sheer(double x) { return 83.0 - 0.0045 * (x - 30.0) * (x - 30.0); }
// The stern's transom leans out towards the top; the stem curves under the bow.
double SternAt(double y) { return 3.0 + (y - 79.5) * 0.2; }
double BowAt(double y) {
    const double below = std::max(0.0, y - Sheer(67.0)) / 33.0;
    return 67.0 - 16.0 * std::pow(below, 1.5);
}
bool InHull(double x, double y) { return y >= Sheer(x) && x >= SternAt(y) && x <= BowAt(y); }

void DrawHull(Picture& pic) {
    Paint(pic, [](double x, double y) {
        if (!InHull(x, y)) return -1;
        const double depth = y - Sheer(x);
        if (depth < 1.0) return static_cast<int>(Shade(kRim, 0.55 + 0.45 * (x / kWidth)));
        // A white boot stripe just above the waterline, red bottom paint under it.
        if (y >= kWaterline - 4 && y < kWaterline - 2) return static_cast<int>(Shade(kRim, 0.8));
        if (y >= kWaterline - 2) return static_cast<int>(Shade(kRed, 0.55 - (y - kWaterline) / 30));
        // Moonlight from above and ahead: lighter high up and towards the bow,
        // darker into the tumblehome at the stern.
        const double t = 0.75 - depth / 22.0 + 0.25 * (x - 35.0) / 35.0;
        return static_cast<int>(Shade(kHull, t));
    });
    // Portholes lit from inside, in dark rims.
    for (double px : {46.0, 54.0}) {
        pic.FillCircle(px, 89.0, 2.3, Shade(kMetal, 0.15));
        pic.FillCircle(px, 89.0, 1.5, Shade(kWindow, 0.8));
        pic.Set(static_cast<int>(px) - 1, 88, Shade(kWindow, 1.0));
    }
}

void DrawCabin(Picture& pic) {
    // Walls with a raked front; light falls on them from the right.
    Paint(pic, [](double x, double y) {
        if (y < 66.0 || y > Sheer(x) + 0.5) return -1;
        const double front = 37.0 - (83.0 - y) * 0.22;
        const double back = 13.0 + (83.0 - y) * 0.06;
        if (x < back || x > front) return -1;
        return static_cast<int>(Shade(kCabin, 0.35 + 0.5 * (x - back) / (front - back)));
    });
    // The roof overhangs a little, its top edge caught by the moon.
    pic.FillRect(11, 64, 37, 65, Shade(kWood, 0.35));
    for (int x = 11; x <= 37; ++x) pic.Set(x, 63, Shade(kRim, 0.45 + 0.5 * (x - 11) / 26.0));
    // The lit window: two panes, brightest at the middle, in a dark frame.
    pic.FillRect(15, 68, 29, 76, Shade(kMetal, 0.1));
    Paint(pic, [](double x, double y) {
        if (x < 16 || x > 29 || y < 69 || y > 76 || (x >= 22 && x < 23)) return -1;
        const double d = std::hypot((x - 22.0) / 8.0, (y - 72.5) / 5.0);
        return static_cast<int>(Shade(kWindow, 1.0 - 0.8 * d));
    });
    // The door forward, ajar: a strip of the same warm light down its edge.
    pic.FillRect(31, 70, 33, 81, Shade(kCabin, 0.15));
    for (int y = 71; y <= 80; ++y) pic.Set(31, y, Shade(kWindow, 0.6));
}

void DrawSails(Picture& pic) {
    // The mainsail, aft of the mast over the boom, its leech bowed out.
    Paint(pic, [](double x, double y) {
        if (y < 12.0 || y > 59.0 || x > 40.0) return -1;
        const double f = (y - 12.0) / 47.0;
        const double leech = 40.0 - 30.0 * f - 9.0 * std::sin(f * 3.14159265);
        if (x < leech) return -1;
        // The belly catches the light near the luff; seams every eight rows.
        const double across = (40.0 - x) / std::max(1.0, 40.0 - leech);
        double t = 0.95 - 0.55 * across - 0.15 * f;
        if (static_cast<int>(y - 12.0) % 8 == 7) t -= 0.18;
        return static_cast<int>(Shade(kSail, t));
    });
    // The jib, from the masthead to the bow, lighter still.
    Paint(pic, [](double x, double y) {
        if (y < 16.0 || y > 73.0) return -1;
        const double f = (y - 16.0) / 57.0;
        const double luff = 44.0 + 19.0 * f;  // along the forestay
        const double leech = 44.0 + 1.5 * std::sin(f * 3.14159265) * 4.0 * (1.0 - f) + f * 1.0;
        if (x < leech || x > luff) return -1;
        const double across = (luff - x) / std::max(1.0, luff - leech);
        return static_cast<int>(Shade(kSail, 1.0 - 0.5 * across - 0.1 * f));
    });
    // The boom, and the sheet down to the stern.
    pic.Line(9.0, 60.5, 41.0, 60.0, 1.6, Shade(kWood, 0.6));
    pic.Line(11.0, 61.5, 8.0, Sheer(8.0), 0.9, Shade(kMetal, 0.45));
}

// The stays go behind the sails: the forestay shows above and below the jib.
void DrawStays(Picture& pic) {
    pic.Line(42.0, 8.0, 66.5, Sheer(66.5), 0.9, Shade(kMetal, 0.55));
    pic.Line(41.0, 8.0, 4.0, Sheer(4.0) + 0.5, 0.9, Shade(kMetal, 0.4));
}

void DrawMastAndRigging(Picture& pic) {
    for (int y = 6; y <= 83; ++y) {
        pic.Set(41, y, Shade(kWood, 0.45));
        pic.Set(42, y, Shade(kWood, 0.85));
    }
    // A guard rail along the foredeck on small stanchions.
    for (int x = 40; x <= 62; ++x) pic.Set(x, static_cast<int>(Sheer(x)) - 3, Shade(kMetal, 0.6));
    for (int x = 40; x <= 62; x += 5)
        for (int d = 1; d <= 2; ++d) pic.Set(x, static_cast<int>(Sheer(x)) - d, Shade(kMetal, 0.5));
    // A red pennant flying from the masthead.
    pic.FillPolygon({{42.5, 2.0}, {52.0, 3.6}, {42.5, 5.2}}, Shade(kRed, 0.9));
    pic.Set(41, 2, Shade(kWood, 0.5));
    pic.Set(42, 2, Shade(kWood, 0.8));
    pic.Set(41, 3, Shade(kWood, 0.5));
    pic.Set(42, 3, Shade(kWood, 0.8));
}

void DrawLamps(Picture& pic) {
    // The masthead lamp hangs forward of the mast; a small one on a pole lights
    // the stern. Both stay above the horizon, since the halos fade into the sky.
    Halo(pic, 45.0, 10.0, 15.0, 1.25);
    Halo(pic, 5.5, 58.0, 5.0, 0.8);
    DrawMastAndRigging(pic);
    pic.FillRect(43, 8, 44, 8, Shade(kMetal, 0.6));
    pic.FillRect(44, 9, 46, 11, Shade(kGlow, 1.0));
    pic.Set(45, 12, Shade(kMetal, 0.5));
    pic.Line(5.5, 60.0, 5.5, Sheer(5.5), 0.9, Shade(kMetal, 0.5));
    pic.FillRect(5, 57, 6, 58, Shade(kGlow, 0.95));
}

void MakePalette(Picture& pic) {
    for (Rgb& c : pic.palette) c = {0, 0, 0};
    Ramp(pic, kHull, kHull + 15, {6, 10, 22}, {64, 104, 132});
    Ramp(pic, kSail, kSail + 15, {34, 38, 66}, {222, 222, 232});
    Ramp(pic, kGlow, kGlow + 15, {kSky.r + 4, kSky.g + 3, kSky.b}, {255, 240, 180});
    Ramp(pic, kWindow, kWindow + 15, {120, 58, 12}, {255, 244, 176});
    Ramp(pic, kCabin, kCabin + 15, {40, 38, 52}, {214, 204, 178});
    Ramp(pic, kMetal, kMetal + 15, {16, 16, 24}, {176, 180, 196});
    Ramp(pic, kRed, kRed + 15, {36, 6, 8}, {214, 46, 34});
    Ramp(pic, kRim, kRim + 15, {72, 82, 124}, {222, 230, 255});
    Ramp(pic, kWood, kWood + 15, {30, 18, 10}, {164, 112, 66});
    pic.palette[kClear] = kSky;
}

}  // namespace

Picture MakeBato2(const ArtFolder&) {
    Picture pic(kWidth, kHeight, kClear);
    MakePalette(pic);
    DrawStays(pic);
    DrawSails(pic);
    DrawLamps(pic);
    DrawCabin(pic);
    DrawHull(pic);
    return pic;
}

}  // namespace picgen

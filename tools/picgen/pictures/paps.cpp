// The credits' butterfly, 50 x 114: three frames of 50 x 38 stacked, the
// butterfly seen from above with its wings open, half raised and closed up
// over its back. The credits show entries 233..255 as the greys
// ((R + G + B) / 3) >> 2, so each group of entries is told apart by its
// grey: outline and antennae darkest (3..6), the wings' dark margins and veins
// (7..9), the body (11..25), the orange of the wings (28..49), the spots
// lightest (55..61). 253 is transparent.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "picture.h"

namespace picgen {

namespace {

constexpr int kWidth = 50;
constexpr int kFrameHeight = 38;
constexpr uint8_t kClear = 253;
// The body's axis, between columns 24 and 25.
constexpr double kAxis = 25.0;

constexpr uint8_t kOutline = 233;
constexpr uint8_t kBody = 234;  // 234..237, dark to light
constexpr int kBodySteps = 4;
constexpr uint8_t kWing = 238;  // 238..245, deep to light orange
constexpr int kWingSteps = 8;
constexpr uint8_t kMargin = 246;
constexpr uint8_t kVein = 247;
constexpr uint8_t kSpot = 248;
constexpr uint8_t kCream = 249;
constexpr uint8_t kEyeRing = 250;
constexpr uint8_t kEyeCentre = 251;
constexpr uint8_t kAntenna = 252;
constexpr uint8_t kHairs = 254;
constexpr uint8_t kEye = 255;

// A frame's wing pose: how far the wings reach sideways (1 = fully spread, as
// seen from above) and how many steps darker the raised wings turn.
struct Pose {
    double spread;
    int darker;
};
constexpr std::array<Pose, 3> kPoses = {{{1.0, 0}, {0.6, 1}, {0.26, 3}}};

// Wing outlines in wing space: u is the distance from the body's axis as if
// the wing lay flat, v the row. The left wings mirror the right ones.
const std::vector<Point> kForewing = {
    {1.0, 8.5},  {5.0, 5.0},   {11.0, 2.2},  {18.0, 0.8}, {23.2, 1.2}, {24.4, 3.6},
    {22.8, 8.5}, {19.5, 13.2}, {14.0, 17.0}, {8.0, 19.0}, {1.0, 19.6},
};
const std::vector<Point> kHindwing = {
    {1.0, 17.5},  {8.0, 17.6},  {14.5, 19.5}, {18.6, 23.5}, {18.8, 28.0},
    {16.0, 32.6}, {11.5, 35.8}, {6.5, 36.6},  {3.5, 35.2},  {1.0, 30.0},
};

bool Inside(const std::vector<Point>& corners, double x, double y) {
    bool inside = false;
    for (size_t a = 0, b = corners.size() - 1; a < corners.size(); b = a++) {
        const Point& p = corners[a];
        const Point& q = corners[b];
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x)
            inside = !inside;
    }
    return inside;
}

double Distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

double DistanceToSegment(double x, double y, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return Distance(x, y, a.x + t * dx, a.y + t * dy);
}

uint8_t WingShade(double t, int darker) {
    const int step = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kWingSteps - 1)));
    return static_cast<uint8_t>(kWing + std::max(0, step - darker));
}

// The forewing's colour at (u, v) of wing space: a dark margin along the tip
// and the outer edge with white dots in it, a cream patch before the tip, two
// dark veins, orange growing lighter away from the body.
uint8_t ForewingColour(double u, double v, int darker) {
    const bool margin = !Inside(kForewing, u + 3.6, v) || !Inside(kForewing, u + 1.5, v - 3.0);
    if (margin) {
        for (Point dot : {Point{21.6, 3.0}, {22.4, 6.4}, {20.0, 10.6}, {16.4, 14.6}})
            if (Distance(u, v, dot.x, dot.y) < 0.95) return kSpot;
        return kMargin;
    }
    if (Distance(u, v, 16.0, 5.2) < 1.7) return kCream;
    if (DistanceToSegment(u, v, {1.5, 12.0}, {20.0, 5.5}) < 0.5 ||
        DistanceToSegment(u, v, {1.5, 16.5}, {15.5, 14.0}) < 0.5)
        return kVein;
    return WingShade(0.2 + 0.8 * std::min(1.0, u / 16.0), darker);
}

// The hindwing's: a margin along its round outer edge with white dots, an eye
// spot (a dark ring round a light centre), orange a little deeper than above.
uint8_t HindwingColour(double u, double v, int darker) {
    const bool margin = !Inside(kHindwing, u + 3.2, v) || !Inside(kHindwing, u, v + 3.2);
    if (margin) {
        for (Point dot : {Point{17.2, 26.4}, {14.8, 31.0}, {10.2, 34.2}})
            if (Distance(u, v, dot.x, dot.y) < 0.95) return kSpot;
        return kMargin;
    }
    const double eye = Distance(u, v, 11.0, 26.5);
    if (eye < 1.3) return kEyeCentre;
    if (eye < 2.7) return kEyeRing;
    if (DistanceToSegment(u, v, {1.5, 21.0}, {15.0, 24.0}) < 0.5) return kVein;
    return WingShade(0.1 + 0.75 * std::min(1.0, u / 15.0), darker);
}

enum class Part { None, Wing, Body, Antenna };

struct Cell {
    Part part = Part::None;
    uint8_t colour = kClear;
};

// Head, furry thorax and a striped abdomen on the axis; a body colour or
// nothing at pixel centre (x, y).
bool BodyColour(double x, double y, uint8_t& colour) {
    const double across = (x - kAxis) / 2.6;  // -1 at the left edge, +1 at the right
    auto shade = [&](double t) {
        const int step = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kBodySteps - 1)));
        return static_cast<uint8_t>(kBody + step);
    };
    if (Distance(x, y, kAxis, 7.6) < 2.4) {
        colour = (y < 7.6 && std::abs(x - kAxis) > 1.0) ? kEye : shade(0.2 + 0.3 * across);
        return true;
    }
    const double tx = (x - kAxis) / 2.7, ty = (y - 13.6) / 4.6;
    if (tx * tx + ty * ty <= 1.0) {
        colour = (std::lround(x + y) % 3 == 0) ? kHairs : shade(0.55 + 0.3 * across);
        return true;
    }
    const double ax = (x - kAxis) / 1.9, ay = (y - 25.6) / 9.0;
    if (ax * ax + ay * ay <= 1.0) {
        // A darker ring every third row.
        const bool ring = static_cast<int>(y) % 3 == 0;
        colour = shade((ring ? 0.0 : 0.7) + 0.3 * across);
        return true;
    }
    return false;
}

bool InAntenna(double x, double y) {
    for (double side : {-1.0, 1.0}) {
        const Point base{kAxis + side * 1.0, 5.8}, tip{kAxis + side * 5.6, 0.9};
        if (DistanceToSegment(x, y, base, tip) < 0.5 || Distance(x, y, tip.x, tip.y) < 0.95)
            return true;
    }
    return false;
}

void DrawFrame(Picture& pic, int frame) {
    const Pose pose = kPoses[static_cast<size_t>(frame)];
    std::array<std::array<Cell, kWidth>, kFrameHeight> cells{};
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            Cell& c = cells[static_cast<size_t>(y)][static_cast<size_t>(x)];
            const double u = std::abs(px - kAxis) / pose.spread;
            if (BodyColour(px, py, c.colour)) {
                c.part = Part::Body;
            } else if (Inside(kForewing, u, py)) {
                c = {Part::Wing, ForewingColour(u, py, pose.darker)};
            } else if (Inside(kHindwing, u, py)) {
                c = {Part::Wing, HindwingColour(u, py, pose.darker)};
            } else if (InAntenna(px, py)) {
                c = {Part::Antenna, kAntenna};
            }
        }
    // Wings and body get a dark edge wherever they meet the open air.
    auto open = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kFrameHeight) return true;
        const Part p = cells[static_cast<size_t>(y)][static_cast<size_t>(x)].part;
        return p == Part::None || p == Part::Antenna;
    };
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Cell& c = cells[static_cast<size_t>(y)][static_cast<size_t>(x)];
            uint8_t v = c.colour;
            if ((c.part == Part::Wing || c.part == Part::Body) &&
                (open(x - 1, y) || open(x + 1, y) || open(x, y - 1) || open(x, y + 1)))
                v = kOutline;
            pic.Set(x, kFrameHeight * frame + y, v);
        }
}

void MakePalette(Picture& pic) {
    for (Rgb& c : pic.palette) c = {0, 0, 0};
    pic.palette[kOutline] = {14, 10, 18};
    Ramp(pic, kBody, kBody + kBodySteps - 1, {62, 44, 36}, {116, 92, 70});
    Ramp(pic, kWing, kWing + kWingSteps - 1, {214, 104, 26}, {255, 214, 122});
    pic.palette[kMargin] = {44, 28, 24};
    pic.palette[kVein] = {58, 34, 22};
    pic.palette[kSpot] = {250, 250, 238};
    pic.palette[kCream] = {255, 236, 176};
    pic.palette[kEyeRing] = {16, 22, 60};
    pic.palette[kEyeCentre] = {188, 220, 255};
    pic.palette[kAntenna] = {30, 22, 26};
    pic.palette[kHairs] = {120, 100, 86};
    pic.palette[kEye] = {206, 200, 186};
    // Never shown by the scene; a sky blue where the picture is looked at.
    pic.palette[kClear] = {96, 150, 210};
}

}  // namespace

Picture MakePaps(const ArtFolder&) {
    Picture pic(kWidth, kFrameHeight * static_cast<int>(kPoses.size()), kClear);
    MakePalette(pic);
    for (int frame = 0; frame < static_cast<int>(kPoses.size()); ++frame) DrawFrame(pic, frame);
    return pic;
}

}  // namespace picgen

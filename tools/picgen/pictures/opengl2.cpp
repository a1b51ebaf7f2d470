// The spotlight scene's emblem: the bold slanted wordmark QUEXAL inside a
// tilted orbit that passes in front of the Q and behind the L, with a
// four-pointed glint on it. One ink (254) on 0; the scene reads columns
// 0..313 and rows 0..68 as a mask.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "picture.h"

namespace picgen {

namespace {

constexpr uint8_t kInk = 254;
constexpr int kWidth = 314;
constexpr int kHeight = 69;

// Letters are drawn upright in a box of kCap rows, then leaned to the right.
constexpr double kCap = 40.0;
constexpr double kScale = 0.9;  // shown cap height 36
constexpr double kTop = 16.0;
constexpr double kSlant = 0.24;  // columns of lean per row above the baseline
constexpr double kStem = 8.5;

using Shape = std::function<bool(double x, double y)>;

Shape Box(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// A stem of horizontal width w from column xTop on row y0 to xBottom on row y1.
Shape Stem(double xTop, double xBottom, double w, double y0 = 0, double y1 = kCap) {
    return [=](double x, double y) {
        if (y < y0 || y > y1) return false;
        const double left = xTop + (xBottom - xTop) * (y - y0) / (y1 - y0);
        return x >= left && x <= left + w;
    };
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
}

Shape EllipseRing(double cx, double cy, double rx, double ry, double thickness) {
    return [=](double x, double y) {
        return InEllipse(x, y, cx, cy, rx, ry) &&
               !InEllipse(x, y, cx, cy, rx - thickness, ry - thickness);
    };
}

Shape Below(double row, Shape s) {
    return [=](double x, double y) { return y >= row && s(x, y); };
}

struct Letter {
    double width;
    std::vector<Shape> parts;
};

std::vector<Letter> Wordmark() {
    const double s = kStem;
    return {
        // Q: an oval ring with a tail cutting out past its lower right.
        {42, {EllipseRing(21, 20, 21, 20, s), Stem(24, 35, s, 28, 45)}},
        // U: two stems closed by a half ring.
        {37,
         {Box(0, 0, s, 21), Box(37 - s, 0, 37, 21), Below(21, EllipseRing(18.5, 21, 18.5, 19, s))}},
        // E: a stem and three arms, the middle one shorter.
        {31, {Box(0, 0, s, kCap), Box(0, 0, 31, 8), Box(0, 16, 26, 24), Box(0, 32, 31, kCap)}},
        // X: two crossing stems.
        {40, {Stem(0, 30, s + 0.5), Stem(30, 0, s + 0.5)}},
        // A: two legs on a flat apex and a crossbar.
        {42, {Stem(16, 0, s + 0.5), Stem(16, 32, s + 0.5), Box(7, 25, 35, 31)}},
        // L.
        {29, {Box(0, 0, s, kCap), Box(0, 32, 29, kCap)}},
    };
}

constexpr double kGap = 6.0;
constexpr double kPi = 3.14159265358979323846;

// The ring around the word: a flat ellipse tilted up to the right, thin where
// it passes behind the letters (upper half) and thick in front (lower half).
constexpr double kRingX = 157, kRingY = 35;
constexpr double kRingRx = 155, kRingRy = 29;
constexpr double kRingTilt = 3.5 * kPi / 180.0;
// Clear pixels between the ring and the letters where one passes the other.
constexpr double kParting = 2.0;

enum class RingSide { kNone, kBack, kFront };

RingSide RingAt(double px, double py) {
    const double dx = px - kRingX, dy = py - kRingY;
    const double x = dx * std::cos(kRingTilt) + dy * std::sin(kRingTilt);
    const double y = -dx * std::sin(kRingTilt) + dy * std::cos(kRingTilt);
    // Distance to the ellipse, to first order: F / |grad F|.
    const double f = (x * x) / (kRingRx * kRingRx) + (y * y) / (kRingRy * kRingRy) - 1.0;
    const double gx = 2 * x / (kRingRx * kRingRx), gy = 2 * y / (kRingRy * kRingRy);
    const double distance = std::fabs(f) / std::max(1e-9, std::hypot(gx, gy));
    const double front = std::clamp(0.5 + 0.5 * y / kRingRy, 0.0, 1.0);  // 0 top .. 1 bottom
    const double thickness = 1.6 + 5.4 * front * front;
    if (distance > thickness / 2) return RingSide::kNone;
    return y > 0 ? RingSide::kFront : RingSide::kBack;
}

// A four-pointed star: the points are on the axes, the sides concave.
bool InSparkle(double x, double y, double cx, double cy, double r) {
    const double u = std::fabs(x - cx) / r, v = std::fabs(y - cy) / r;
    return std::pow(u, 0.55) + std::pow(v, 0.55) <= 1.0;
}

// Pixel masks of the picture's size, true where a layer has ink.
using Mask = std::vector<bool>;

bool NearMask(const Mask& m, int x, int y, double radius) {
    const int r = static_cast<int>(std::ceil(radius));
    for (int v = -r; v <= r; ++v)
        for (int u = -r; u <= r; ++u) {
            const int xx = x + u, yy = y + v;
            if (xx < 0 || yy < 0 || xx >= kWidth || yy >= kHeight) continue;
            if (u * u + v * v <= radius * radius && m[static_cast<size_t>(yy * kWidth + xx)])
                return true;
        }
    return false;
}

Mask LetterMask() {
    Picture layer(kWidth, kHeight, 0);
    const std::vector<Letter> letters = Wordmark();
    double total = kSlant * kCap;
    for (const Letter& l : letters) total += l.width;
    total += kGap * static_cast<double>(letters.size() - 1);
    double left = (kWidth / kScale - total) / 2.0;
    for (const Letter& letter : letters) {
        const double origin = left;
        layer.FillWhere(
            [&](double px, double py) {
                const double y = (py - kTop) / kScale;
                const double x = px / kScale - origin - kSlant * (kCap - y);
                for (const Shape& part : letter.parts)
                    if (part(x, y)) return true;
                return false;
            },
            1);
        left += letter.width + kGap;
    }
    Mask m(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) m[static_cast<size_t>(y * kWidth + x)] = layer.Get(x, y);
    return m;
}

}  // namespace

Picture MakeOpengl2(const ArtFolder&) {
    const Mask letters = LetterMask();
    Mask back(letters.size()), front(letters.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RingSide side = RingAt(x + 0.5, y + 0.5);
            back[static_cast<size_t>(y * kWidth + x)] = side == RingSide::kBack;
            front[static_cast<size_t>(y * kWidth + x)] = side == RingSide::kFront;
        }

    // The ring goes behind the letters at the top and over them at the
    // bottom, with a parting of background wherever the two cross.
    Picture pic(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y * kWidth + x);
            const bool ink = front[at] || (letters[at] && !NearMask(front, x, y, kParting)) ||
                             (back[at] && !NearMask(letters, x, y, kParting));
            if (ink) pic.Set(x, y, kInk);
        }
    // A glint where the ring turns at the top right.
    pic.FillWhere([](double x, double y) { return InSparkle(x, y, 291, 27, 13); }, kInk);

    // For an image viewer: red ink on deep blue.
    pic.palette[0] = {0, 0, 96};
    pic.palette[kInk] = {176, 24, 24};
    return pic;
}

}  // namespace picgen

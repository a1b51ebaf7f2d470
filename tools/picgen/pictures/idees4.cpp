// The bump scene's height map: a light bulb with a fan of rays beside the
// word IDEES, all in bold relief with rounded shoulders, the filament cut
// into the glass. Values are heights 0..254; 255 is left where the scene's
// noise should show through. The palette only serves an image viewer.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "picture.h"

namespace picgen {

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;
constexpr uint8_t kTransparent = 255;
constexpr double kPi = 3.14159265358979323846;

using Shape = std::function<bool(double x, double y)>;

// Heights in progress; below 0 where nothing is drawn.
class HeightField {
public:
    HeightField() : h_(static_cast<size_t>(kWidth * kHeight), -1.0) {}

    double& At(int x, int y) { return h_[static_cast<size_t>(y * kWidth + x)]; }
    double At(int x, int y) const { return h_[static_cast<size_t>(y * kWidth + x)]; }

    // Raises every pixel of the shape to at least height(distance, x, y),
    // distance being how far the pixel lies inside the shape's edge.
    template <class Height>
    void Raise(const Shape& shape, Height height) {
        const std::vector<double> depth = Depth(shape);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double d = depth[static_cast<size_t>(y * kWidth + x)];
                if (d > 0) At(x, y) = std::max(At(x, y), height(d, x + 0.5, y + 0.5));
            }
    }

private:
    // 0 outside; inside, the distance from the pixel's centre to the nearest
    // centre outside, 1 for an edge pixel, counted up to kReach.
    static std::vector<double> Depth(const Shape& shape) {
        constexpr int kReach = 8;
        std::vector<bool> in(static_cast<size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                in[static_cast<size_t>(y * kWidth + x)] = shape(x + 0.5, y + 0.5);
        std::vector<double> depth(in.size(), 0.0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!in[static_cast<size_t>(y * kWidth + x)]) continue;
                double nearest = kReach;
                for (int v = -kReach; v <= kReach; ++v)
                    for (int u = -kReach; u <= kReach; ++u) {
                        const int xx = x + u, yy = y + v;
                        const bool outside = xx < 0 || yy < 0 || xx >= kWidth || yy >= kHeight ||
                                             !in[static_cast<size_t>(yy * kWidth + xx)];
                        if (outside) nearest = std::min(nearest, std::hypot(u, v));
                    }
                depth[static_cast<size_t>(y * kWidth + x)] = nearest;
            }
        return depth;
    }

    std::vector<double> h_;
};

// From foot at the edge up to top over bevel pixels, with a rounded shoulder.
auto Bevel(double foot, double top, double bevel) {
    return [=](double d, double, double) {
        const double t = std::clamp((d - 1.0) / bevel, 0.0, 1.0);
        return foot + (top - foot) * std::sin(t * kPi / 2);
    };
}

Shape Box(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
}

Shape Union(std::vector<Shape> parts) {
    return [parts = std::move(parts)](double x, double y) {
        return std::any_of(parts.begin(), parts.end(), [&](const Shape& s) { return s(x, y); });
    };
}

// Distance from (x, y) to the segment (x0, y0)-(x1, y1).
double ToSegment(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// The letters, upright in a box kCap rows high from (0, 0), strokes kStem wide.
constexpr double kCap = 30.0;
constexpr double kStem = 7.0;

struct Letter {
    double width;
    Shape shape;
};

std::vector<Letter> Word() {
    const double s = kStem, c = kCap;
    // D: a stem and a half-elliptic bowl around a counter with a straight left side.
    const Shape d = [=](double x, double y) {
        const bool outer =
            Box(0, 0, s, c)(x, y) || (x >= s && InEllipse(x, y, s, c / 2, 13, c / 2));
        const bool counter = x >= s && InEllipse(x, y, s, c / 2, 13 - s, c / 2 - s);
        return outer && !counter;
    };
    const Shape e = Union({Box(0, 0, s, c), Box(0, 0, 16, s), Box(0, (c - s) / 2, 14, (c + s) / 2),
                           Box(0, c - s, 16, c)});
    // S: two stacked elliptic rings sharing the middle stroke, the upper one
    // open at its lower right and the lower one at its upper left.
    const double t = 6.5, ry = (c + t) / 4, rx = 9;
    const auto ring = [=](double x, double y, double cy) {
        return InEllipse(x, y, rx, cy, rx, ry) && !InEllipse(x, y, rx, cy, rx - t, ry - t);
    };
    const Shape s_ = [=](double x, double y) {
        const double upper = ry, lower = c - ry;
        return (ring(x, y, upper) && !(x > rx && y > upper - 1)) ||
               (ring(x, y, lower) && !(x < rx && y < lower + 1));
    };
    return {{s, Box(0, 0, s, c)}, {13 + s, d}, {16, e}, {16, e}, {2 * rx, s_}};
}

// The word's top left corner and the space between letters.
constexpr double kWordX = 62.0, kWordY = 35.0, kLetterGap = 4.0;

Shape WordShape() {
    std::vector<Shape> placed;
    double left = kWordX;
    for (const Letter& l : Word()) {
        placed.push_back(
            [shape = l.shape, left](double x, double y) { return shape(x - left, y - kWordY); });
        left += l.width + kLetterGap;
    }
    return Union(std::move(placed));
}

// The bulb: a glass globe over a neck and a threaded base.
constexpr double kGlobeX = 29.0, kGlobeY = 42.0, kGlobeR = 19.0;
constexpr double kNeckTop = 56.0, kBaseTop = 65.0, kBaseBottom = 81.0;

// The filament: a zigzag across the middle of the globe on two wires from
// the neck, as offsets from the globe's centre.
const std::vector<Point>& Filament() {
    static const std::vector<Point> path = {{-8, 16}, {-8, -2}, {-5, -7}, {-2, -1}, {1, -7},
                                            {4, -1},  {7, -7},  {8, -2},  {8, 16}};
    return path;
}

double ToFilament(double x, double y) {
    const std::vector<Point>& p = Filament();
    double nearest = 1e9;
    for (size_t n = 1; n < p.size(); ++n)
        nearest = std::min(
            nearest, ToSegment(x - kGlobeX, y - kGlobeY, p[n - 1].x, p[n - 1].y, p[n].x, p[n].y));
    return nearest;
}

void DrawBulb(HeightField& field) {
    // Rays: a fan of short strokes over the top of the globe.
    for (const double degrees : {-150.0, -120.0, -90.0, -60.0, -30.0}) {
        const double a = degrees * kPi / 180.0;
        const double x0 = kGlobeX + 23 * std::cos(a), y0 = kGlobeY + 23 * std::sin(a);
        const double x1 = kGlobeX + 30 * std::cos(a), y1 = kGlobeY + 30 * std::sin(a);
        field.Raise([=](double x, double y) { return ToSegment(x, y, x0, y0, x1, y1) <= 2.2; },
                    Bevel(110, 185, 2.0));
    }
    // The neck narrows from the globe down to the base.
    field.Raise(
        [](double x, double y) {
            if (y < kNeckTop - 6 || y > kBaseTop) return false;
            const double half = 11.0 - 2.0 * (y - (kNeckTop - 6)) / (kBaseTop - kNeckTop + 6);
            return std::fabs(x - kGlobeX) <= half;
        },
        Bevel(110, 190, 3.0));
    // The glass: a dome whose rim stands above the noise.
    field.Raise(
        [](double x, double y) { return InEllipse(x, y, kGlobeX, kGlobeY, kGlobeR, kGlobeR); },
        [](double, double x, double y) {
            const double r = std::hypot(x - kGlobeX, y - kGlobeY) / kGlobeR;
            const double dome = 115.0 + 125.0 * std::sqrt(std::max(0.0, 1.0 - r * r));
            const double groove = std::max(0.0, 1.0 - ToFilament(x, y) / 1.8);
            return dome - 70.0 * groove;
        });
    // The threads: ridges across the base, rounded off at its sides.
    field.Raise(Box(kGlobeX - 9, kBaseTop, kGlobeX + 9, kBaseBottom),
                [](double d, double, double y) {
                    const double ridge = 165.0 + 35.0 * std::cos(2 * kPi * (y - kBaseTop) / 5.4);
                    return Bevel(110, ridge, 3.0)(d, 0, 0);
                });
    // The contact under the base.
    field.Raise(
        [](double x, double y) { return InEllipse(x, y, kGlobeX, kBaseBottom + 1, 5, 4.5); },
        Bevel(110, 170, 2.0));
}

}  // namespace

Picture MakeIdees4(const ArtFolder&) {
    HeightField field;
    DrawBulb(field);
    field.Raise(WordShape(), Bevel(115, 235, 3.5));

    Picture pic(kWidth, kHeight, kTransparent);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (field.At(x, y) >= 0)
                pic.Set(x, y,
                        static_cast<uint8_t>(std::clamp(std::lround(field.At(x, y)), 0L, 254L)));
    // Heights as greys; the ground left to the noise as a dark slate.
    Ramp(pic, 0, 254, {0, 0, 0}, {255, 255, 255});
    pic.palette[kTransparent] = {40, 48, 64};
    return pic;
}

}  // namespace picgen

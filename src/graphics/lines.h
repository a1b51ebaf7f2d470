// The pixels of a segment as the FPU drew them: slope and intercept in single
// precision, each pixel's coordinate worked out in extended precision and
// rounded half to even. Along a steep segment, and for the vertices of stars
// and discs, the coordinate comes from doubles, which give the same integer
// everywhere but on or within a hair of a half; there the extended value is
// decided exactly in integers. Along a shallow segment the extended sum is
// exact and is worked out in integers throughout. Ligne, Etoile and Disque
// (declared first) plot these; the forms with a plotter let a caller collect
// them instead.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/maths.h"
#include "graphics/mode13h.h"

static_assert(FLT_EVAL_METHOD == 0, "the line routines assume doubles are computed as doubles");

namespace quexal {

// Segment between two points, one pixel per step of the longer axis, both
// ends included. Slope and intercept in single precision, rounding to even.
void Ligne(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint8_t Coul, Frame Buffer);
// NbBranches segments joining each vertex to the next but one of a regular
// polygon on the ellipse (X, Y, RX, RY), turned clockwise by Depart degrees.
void Etoile(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, int16_t Depart, uint8_t NbBranches,
            uint8_t Coul, Frame Buffer);
// Filled ellipse: 360 * Densite spokes from the centre, clockwise from 0 degrees.
void Disque(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, uint8_t Densite, uint8_t Coul,
            Frame Buffer);

}  // namespace quexal

namespace quexal::lines {

// Adding and taking away 1.5 * 2^52 rounds any double below 2^51 in
// magnitude to an integer, half to even.
inline double RoundHalfEven(double v) {
    constexpr double kShifter = 0x1.8p52;
    return (v + kShifter) - kShifter;
}

// An estimate farther than this from a half cannot round otherwise than the
// extended value does: the estimates below are good to about 2^-34.
inline constexpr double kNearHalf = 0.5 - 0x1p-28;

// The ends of a span on one axis, lower first by signed comparison; the loops
// then count upward over them as unsigned values.
inline std::pair<uint16_t, uint16_t> SignedSpan(uint16_t a, uint16_t b) {
    const auto sa = static_cast<int16_t>(a), sb = static_cast<int16_t>(b);
    return {static_cast<uint16_t>(Min(sa, sb)), static_cast<uint16_t>(Max(sa, sb))};
}

// The float slope g = dy / dx as significand * 2^-shift, |significand| < 2^24.
struct FloatParts {
    int64_t significand;
    int shift;
};
FloatParts PartsOf(float g);

// Rounded extended value of (y - h) / g for a steep slope, decided exactly;
// estimate is within 2^-28 of a half.
int64_t SteepNearHalf(uint32_t y, float h, const FloatParts& g, double estimate);

// Y1 - X1 * g exactly, counted in 2^-shift, the unit of g's parts (below
// 2^56 in magnitude). The float intercept h is this rounded once to a float
// and scaled by 2^-shift; rounding keeps it a whole number of units.
inline int64_t ExactInterceptUnits(uint16_t X1, uint16_t Y1, const FloatParts& g) {
    return (int64_t{Y1} << g.shift) - int64_t{X1} * g.significand;
}

template <class Plot>
void TraceLigne(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, Plot&& plot) {
    if (X1 == X2) {
        // One end "negative", the other not: lo > hi as unsigned, nothing drawn.
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        for (uint32_t y = lo; y <= hi; ++y) plot(PixelAddress(X1, static_cast<uint16_t>(y)));
        return;
    }
    const auto dx = static_cast<int16_t>(X2 - X1);
    const auto dy = static_cast<int16_t>(Y2 - Y1);
    if (dy == 0) {
        // g = 0 and h = Y1: every pixel on row Y1.
        const auto [lo, hi] = SignedSpan(X1, X2);
        for (uint32_t x = lo; x <= hi; ++x) plot(PixelAddress(static_cast<uint16_t>(x), Y1));
        return;
    }
    // A nonzero slope is a normal float: 2^-15 <= |g| <= 2^15.
    const float g = static_cast<float>(dy) / static_cast<float>(dx);
    const FloatParts parts = PartsOf(g);
    const int64_t exactUnits = ExactInterceptUnits(X1, Y1, parts);
    if (std::fabs(g) > 1.0f) {
        // x = (y - h) / g. y - h is exact in extended precision (h is a
        // multiple of 2^-23 below 2^33), so only the division rounds there.
        // The scaling of h by 2^-shift (8 <= shift <= 23) is exact.
        const float h = static_cast<float>(exactUnits) *
                        std::bit_cast<float>(static_cast<uint32_t>(127 - parts.shift) << 23);
        const double inverse = 1.0 / g, offset = h / static_cast<double>(g);
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        for (uint32_t y = lo; y <= hi; ++y) {
            const double estimate = y * inverse - offset;
            const double rounded = RoundHalfEven(estimate);
            auto x = static_cast<int64_t>(rounded);
            if (std::fabs(estimate - rounded) > kNearHalf) x = SteepNearHalf(y, h, parts, estimate);
            plot(PixelAddress(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
        }
    } else {
        // y = x * g + h, in units of 2^-shift x M + hUnits: below 2^57, so the
        // extended sum is exact, and the pixel is that sum rounded half to
        // even, found with a shift.
        const auto hUnits = static_cast<int64_t>(static_cast<float>(exactUnits));
        const auto [lo, hi] = SignedSpan(X1, X2);
        const int shift = parts.shift;
        const int64_t half = int64_t{1} << (shift - 1), fraction = (int64_t{1} << shift) - 1;
        int64_t units = int64_t{lo} * parts.significand + hUnits;
        for (uint32_t x = lo; x <= hi; ++x, units += parts.significand) {
            const int64_t above = units + half;
            // On a half, the even one of the two neighbours.
            const int64_t tie = (above & fraction) == 0;
            const int64_t y = (above >> shift) & ~tie;
            plot(PixelAddress(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
        }
    }
}

// Vertex of a star or end of a spoke at this angle in degrees on the ellipse
// (X, Y, RX, RY): each coordinate C + R * cos or sin of degrees * pi / 180
// summed and rounded half to even as in extended precision. The degrees come
// as the scenes' double; the FPU then multiplied by pi and divided by 180.
std::pair<uint16_t, uint16_t> StarVertex(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY,
                                         double degrees);

template <class Plot>
void TraceEtoile(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, int16_t Depart,
                 uint8_t NbBranches, Plot&& plot) {
    if (NbBranches == 0) return;  // no polygon without vertices
    const double step = 360.0 / NbBranches;
    // Vertices 1 .. NbBranches + 2, each worked out once: segment v joins v
    // and v + 2, and the same angle gives the same point however it is used.
    std::array<std::pair<uint16_t, uint16_t>, 258> vertex;
    for (int v = 1; v <= NbBranches + 2; ++v)
        vertex[static_cast<size_t>(v)] = StarVertex(X, Y, RX, RY, v * step + Depart);
    for (int v = 1; v <= NbBranches; ++v) {
        const auto [ax, ay] = vertex[static_cast<size_t>(v)];
        const auto [bx, by] = vertex[static_cast<size_t>(v + 2)];
        TraceLigne(ax, ay, bx, by, plot);
    }
}

// Every address that Disque(X, Y, RX, RY, Densite) writes, each once, in
// increasing order. Valid until the next call.
const std::vector<uint16_t>& DiscPixels(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY,
                                        uint8_t Densite);

// A call of Ligne, Etoile or Disque as a scene made it.
struct VectorCall {
    enum class Routine : uint8_t { Ligne, Etoile, Disque } routine;
    uint16_t X, Y, A, B;  // Ligne: X1, Y1, X2, Y2; Etoile and Disque: X, Y, RX, RY
    int16_t Depart;       // Etoile
    uint8_t Count;        // Etoile: NbBranches; Disque: Densite
};
// The watcher sees every call before it draws; nullptr for none.
void WatchVectorCalls(void (*watcher)(const VectorCall&));

}  // namespace quexal::lines

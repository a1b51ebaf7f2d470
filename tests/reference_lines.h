// The vector routines in their plain extended-precision form, as the FPU
// computed them: the reference that the library's forms are held against.
// Each plots through plot(address), in the order in which it draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"

namespace quexal::reference {

// The L suffix keeps the digits that a double would drop before the angles in Etoile and Disque
// are scaled.
constexpr long double kPiExtended = 3.14159265358979323846264338327950288L;

// Nearest integer, halves to even (the FPU's FRNDINT in its default mode),
// low 16 bits kept.
inline uint16_t RoundToEven16(long double v) {
    // Going through int64_t lets a negative value wrap into 16 bits: -1 becomes 65535, while 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<uint16_t>(static_cast<int64_t>(std::rint(v)));
}

// C + R * t summed in extended precision, then rounded.
inline uint16_t EllipseCoordinate(uint16_t C, uint16_t R, long double t) {
    return RoundToEven16(static_cast<long double>(C) + R * t);
}

// Ordered as signed but returned unsigned: for 65535 (-1) and 5 the span is 65535 to 5, so Ligne's
// unsigned loops plot nothing.
inline std::pair<uint16_t, uint16_t> SignedSpan(uint16_t a, uint16_t b) {
    const auto sa = static_cast<int16_t>(a), sb = static_cast<int16_t>(b);
    return {static_cast<uint16_t>(Min(sa, sb)), static_cast<uint16_t>(Max(sa, sb))};
}

template <class Plot>
void Ligne(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, Plot&& plot) {
    // Vertical lines and single points go first, since dx would be zero in the division below.
    if (X1 == X2) {
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        // The 32-bit counter lets the loop end even when hi is 65535.
        for (uint32_t y = lo; y <= hi; ++y) plot(PixelAddress(X1, static_cast<uint16_t>(y)));
        return;
    }
    const auto dx = static_cast<int16_t>(X2 - X1);
    const auto dy = static_cast<int16_t>(Y2 - Y1);
    // Slope and intercept are rounded to float, while the sums using them stay in long double;
    // widening either can move pixels.
    const float g = static_cast<float>(dy) / static_cast<float>(dx);
    const float h =
        static_cast<float>(static_cast<long double>(Y1) - static_cast<long double>(X1) * g);
    // Stepping along the longer axis leaves no gaps. From (0,0) to (2,4), g is 2, and row 3 gives
    // x = 1.5, plotted at 2.
    if (std::fabs(g) > 1.0f) {
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        for (uint32_t y = lo; y <= hi; ++y) {
            const long double x = (static_cast<long double>(y) - h) / g;
            plot(PixelAddress(RoundToEven16(x), static_cast<uint16_t>(y)));
        }
    } else {
        const auto [lo, hi] = SignedSpan(X1, X2);
        for (uint32_t x = lo; x <= hi; ++x) {
            const long double y = static_cast<long double>(x) * g + h;
            plot(PixelAddress(static_cast<uint16_t>(x), RoundToEven16(y)));
        }
    }
}

template <class Plot>
void Etoile(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, int16_t Depart, uint8_t NbBranches,
            Plot&& plot) {
    if (NbBranches == 0) return;
    const Real48 step = 360.0 / NbBranches;
    auto vertex = [&](int v) {
        const long double theta = (v * step + Depart) * kPiExtended / 180;
        return std::pair{EllipseCoordinate(X, RX, std::cos(theta)),
                         EllipseCoordinate(Y, RY, std::sin(theta))};
    };
    // With five branches the chords join 1-3, 2-4, 3-5, 4-6 and 5-7, where 6 and 7 lie a full turn
    // past 1 and 2.
    for (int v = 1; v <= NbBranches; ++v) {
        const auto [ax, ay] = vertex(v);
        const auto [bx, by] = vertex(v + 2);
        Ligne(ax, ay, bx, by, plot);
    }
}

template <class Plot>
void Disque(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, uint8_t Densite, Plot&& plot) {
    // Densite 0 gives -1, so the loop and its division are skipped; 91 gives 32759, but 92 wraps
    // to -32417 and draws nothing.
    const auto last = static_cast<int16_t>(360 * Densite - 1);
    for (int s = 0; s <= last; ++s) {
        const long double phi = static_cast<long double>(s) / Densite * kPiExtended / 180;
        Ligne(X, Y, EllipseCoordinate(X, RX, std::cos(phi)),
              EllipseCoordinate(Y, RY, std::sin(phi)), plot);
    }
}

}  // namespace quexal::reference

#include "scenes/mot3d_sphere.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "core/vars.h"
#include "graphics/real48.h"

namespace quexal {

namespace {

// A distance rounded to a byte from a sum of squares in 16 bits; the roots of
// the sums below 4096 (every one the scene's ball and its light make) from a
// table worked out once.
uint8_t Distance(uint16_t a, uint16_t b) {
    static const auto roots = [] {
        std::array<uint8_t, 4096> t{};
        for (uint32_t n = 0; n < t.size(); ++n)
            t[n] = static_cast<uint8_t>(Round(std::sqrt(static_cast<Real48>(n))));
        return t;
    }();
    const auto d2 = static_cast<uint16_t>(uint32_t{a} * a + uint32_t{b} * b);
    if (d2 < roots.size()) return roots[d2];
    return static_cast<uint8_t>(Round(std::sqrt(static_cast<Real48>(d2))));
}

// One row of a ball: columns first .. first + colours.size() - 1 from the
// centre's column (negative: left of it), drawn in these colours.
struct BallRow {
    int16_t first = 0;
    std::vector<uint8_t> colours;
};

// Rows -Rayon..Rayon from the centre's row.
using Ball = std::vector<BallRow>;

Ball MakeBall(uint16_t lightX, uint16_t lightY, uint8_t Rayon, uint8_t CoulBase) {
    Ball ball(2u * Rayon + 1);
    for (int dy = -Rayon; dy <= Rayon; ++dy) {
        BallRow& row = ball[static_cast<size_t>(dy + Rayon)];
        for (int dx = -Rayon; dx <= Rayon; ++dx) {
            if (Distance(static_cast<uint16_t>(-dy), static_cast<uint16_t>(-dx)) >= Rayon) continue;
            if (row.colours.empty()) row.first = static_cast<int16_t>(dx);
            const uint8_t dl =
                Distance(static_cast<uint16_t>(lightY - dy), static_cast<uint16_t>(lightX - dx));
            row.colours.push_back(static_cast<uint8_t>(CoulBase + dl / 2));
        }
    }
    return ball;
}

}  // namespace

void DessineSphere(uint16_t CX, uint16_t CY, uint16_t LX, uint16_t LY, uint8_t Rayon,
                   uint8_t CoulBase, Frame Buffer) {
    for (auto y = static_cast<uint16_t>(CY - Rayon); y <= CY + Rayon; ++y)
        for (auto x = static_cast<uint16_t>(CX - Rayon); x <= CX + Rayon; ++x) {
            const uint8_t dc =
                Distance(static_cast<uint16_t>(CY - y), static_cast<uint16_t>(CX - x));
            if (dc >= Rayon) continue;
            const uint8_t dl =
                Distance(static_cast<uint16_t>(LY - y), static_cast<uint16_t>(LX - x));
            PutPixel(x, y, static_cast<uint8_t>(CoulBase + dl / 2), Buffer);
        }
}

void DessineSphereTable(uint16_t CX, uint16_t CY, uint16_t LX, uint16_t LY, uint8_t Rayon,
                        uint8_t CoulBase, Frame Buffer) {
    // The plain loops start past the end when the centre is nearer than
    // Rayon to 0, never end when it is nearer than Rayon to 65535, and sums
    // of squares from 181 on wrap, so a row need not be one run.
    if (CX < Rayon || CY < Rayon || CX + Rayon >= 65535 || CY + Rayon >= 65535 || Rayon > 180) {
        DessineSphere(CX, CY, LX, LY, Rayon, CoulBase, Buffer);
        return;
    }
    static std::map<std::tuple<uint16_t, uint16_t, uint8_t, uint8_t>, Ball> balls;
    const auto lightX = static_cast<uint16_t>(LX - CX), lightY = static_cast<uint16_t>(LY - CY);
    auto found = balls.find({lightX, lightY, Rayon, CoulBase});
    if (found == balls.end())
        found = balls
                    .emplace(std::tuple{lightX, lightY, Rayon, CoulBase},
                             MakeBall(lightX, lightY, Rayon, CoulBase))
                    .first;
    for (int dy = -Rayon; dy <= Rayon; ++dy) {
        const BallRow& row = found->second[static_cast<size_t>(dy + Rayon)];
        const auto start =
            PixelAddress(static_cast<uint16_t>(CX + row.first), static_cast<uint16_t>(CY + dy));
        const size_t n = row.colours.size();
        if (n == 0) continue;  // the top and bottom rows, and a ball of radius 0
        if (start + n <= kFrameBlockBytes) {
            std::memcpy(Buffer + start, row.colours.data(), n);
        } else {  // the run wraps round the end of the 64 KB block
            for (size_t k = 0; k < n; ++k)
                Buffer[static_cast<uint16_t>(start + k)] = row.colours[k];
        }
    }
}

}  // namespace quexal

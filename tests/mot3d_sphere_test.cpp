#include "scenes/mot3d_sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/vars.h"
#include "frame_block.h"

namespace quexal {
namespace {

struct BallCase {
    uint16_t cx, cy, lx, ly;
    uint8_t rayon, coulBase;
};

// The table's balls against the plain loops, pixel for pixel over the whole
// block: the scene's ball for every swing of
// its light, twice each (the second from the table), then balls off the
// screen's edges, wrapping round the block's end, with lights far away, a
// base colour that wraps, and radii up to where the plain way takes over.
TEST(Mot3DSphere, TheTableDrawsWhatThePlainLoopsDraw) {
    std::vector<BallCase> cases;
    for (int pass = 0; pass < 2; ++pass)
        for (int s = -10; s <= 10; ++s)
            cases.push_back({250, 80, static_cast<uint16_t>(250 + s), 70, 20, 50});
    const BallCase more[] = {
        {5, 5, 5, 5, 3, 0},           {319, 100, 300, 90, 20, 50},   {10, 199, 0, 0, 25, 240},
        {300, 204, 310, 180, 12, 9},  {160, 100, 65000, 9, 30, 200}, {160, 100, 160, 100, 0, 7},
        {160, 100, 100, 40, 1, 1},    {200, 150, 60, 20, 180, 100},  {400, 300, 420, 280, 120, 3},
        {0, 0, 4, 4, 4, 4},           {100, 7, 100, 7, 8, 2},        {60000, 60000, 1, 2, 200, 5},
        {256, 204, 250, 200, 20, 50},  // row 204 runs from address 65517 round to 19
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const BallCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "centre (" << c.cx << ", " << c.cy << "), light (" << c.lx << ", " << c.ly
                     << "), radius " << int{c.rayon} << ", base " << int{c.coulBase});
        FrameBlock plain, table;
        std::memset(plain.f, 0x5a, kFrameBlockBytes);
        std::memset(table.f, 0x5a, kFrameBlockBytes);
        DessineSphere(c.cx, c.cy, c.lx, c.ly, c.rayon, c.coulBase, plain.f);
        DessineSphereTable(c.cx, c.cy, c.lx, c.ly, c.rayon, c.coulBase, table.f);
        const auto differ =
            std::mismatch(plain.block.begin(), plain.block.end(), table.block.begin());
        ASSERT_TRUE(differ.first == plain.block.end())
            << "first at address " << (differ.first - plain.block.begin());
    }
}

}  // namespace
}  // namespace quexal

#include "scenes/dxogl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr uint8_t kSpace = 32;

using SpotlightScene = ShowHarness;

bool InsideSpot(int x, int y, int cx, int cy) {
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= 224;  // strictly inside radius 15
}

TEST_F(SpotlightScene, LightingRaisesInsideTheCircleAndCapsAtTheEndOfEachRamp) {
    Start();
    struct Case {
        int dx, dy;
        uint8_t before, ajout, after;
    };
    const Case cases[] = {
        {0, 0, 70, 7, 77},     // blue ramp, room to spare
        {0, 0, 90, 8, 95},     // blue ramp caps at 95, not 98
        {0, 0, 95, 8, 95},     // already at the top of blue
        {0, 0, 31, 5, 31},     // top of grey
        {0, 0, 60, 5, 63},     // red caps at 63, never spills into blue
        {0, 0, 0, 7, 7},       // grey from black
        {0, 0, 250, 8, 255},   // the sum is not taken in 8 bits
        {14, 5, 40, 4, 44},    // 221 < 225: inside
        {12, 9, 40, 4, 40},    // 225: on the circle, left alone
        {15, 0, 40, 4, 40},    // on the circle
        {-14, -5, 40, 4, 44},  // inside, the other way
    };
    for (const Case& c : cases) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        const auto x = static_cast<uint16_t>(100 + c.dx), y = static_cast<uint16_t>(80 + c.dy);
        PutPixel(x, y, c.before, EcranBuffer);
        EclaireDisque(100, 80, 15, c.ajout);
        EXPECT_EQ(GetPixel(x, y, EcranBuffer), c.after)
            << "offset " << c.dx << "," << c.dy << " from " << int{c.before};
    }
}

TEST_F(SpotlightScene, ProgramsThreeRampsAndBuildsTheBackgroundEvenWithoutAFrame) {
    Start();
    std::memset(FondBuffer, 7, kFrameBytes);
    DoDxogl(0);
    EXPECT_TRUE(shots.empty() || std::none_of(shots.begin(), shots.end(),
                                              [](const Shot& s) { return s.loop >= 0; }));

    EXPECT_EQ(DacEntry(0), (std::array{0, 0, 0}));  // the next scenes draw with 0 as black
    EXPECT_EQ(DacEntry(31), (std::array{62, 62, 62}));
    EXPECT_EQ(DacEntry(33), (std::array{2, 0, 0}));
    EXPECT_EQ(DacEntry(63), (std::array{62, 0, 0}));
    EXPECT_EQ(DacEntry(95), (std::array{0, 0, 62}));
    for (int index = 96; index < 256; ++index) EXPECT_EQ(DacEntry(index), (std::array{0, 0, 0}));

    // Gradient from 95 on row 0 to 64 on row 199; the emblem in dark reds on
    // rows 50..118 only, one red pixel per ink pixel of the picture.
    for (uint16_t x = 0; x < 320; ++x) {
        EXPECT_EQ(GetPixel(x, 0, FondBuffer), 95);
        EXPECT_EQ(GetPixel(x, 199, FondBuffer), 64);
    }
    TPCXImg picture = LoadPicture("gfx\\opengl2.pcx");
    int ink = 0;
    for (uint16_t y = 0; y < 69; ++y)
        for (uint16_t x = 0; x < 314; ++x) ink += picture.GetPoint(x, y) == 254;
    picture.Free();
    int red = 0;
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; ++x) {
            const uint8_t c = GetPixel(x, y, FondBuffer);
            ASSERT_GE(c, 32) << x << "," << y;
            ASSERT_LE(c, 95) << x << "," << y;
            if (c < 64) {
                ++red;
                EXPECT_TRUE(y >= 50 && y <= 118 && c <= 43) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 1000);  // the emblem is there to be seen
    EXPECT_EQ(red, ink);
}

// Frame 0: spot 1 at (260, 150) lifts by 7, spot 2 at (260, 100) by 5, spots
// 3 and 4 both at (300, 100) by 4 + 8; nothing else changes but the text.
TEST_F(SpotlightScene, FirstFrameLightsFourSpotsAtTheirStartingPlaces) {
    Start();
    Play(DoDxogl, 1);
    const Shot& first = FrameWithLoop(0);
    Look("dxogl2_000", first);
    auto text = [](int x, int y) {
        return (x >= 80 && x < 82 + 16 * 9 && y >= 148 && y < 161) ||
               (x >= 220 && x < 220 + 8 * 9 && y >= 180 && y < 191);
    };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (text(x, y)) continue;
            const int lift = (InsideSpot(x, y, 260, 150) ? 7 : 0) +
                             (InsideSpot(x, y, 260, 100) ? 5 : 0) +
                             (InsideSpot(x, y, 300, 100) ? 12 : 0);
            const uint8_t ground = FondBuffer[y * 320 + x];
            ASSERT_EQ(first.At(x, y), ground + lift) << x << "," << y;
        }
}

TEST_F(SpotlightScene, NoShownPixelEverFallsBelowTheRedRamp) {
    Start();
    Play(DoDxogl, 250);
    for (int32_t loop : {0, 60, 125, 249})
        Look("dxogl2_" + std::to_string(loop), FrameWithLoop(loop));
    int frames = 0;
    for (const Shot& s : shots) {
        if (s.loop < 0) continue;
        ++frames;
        ASSERT_GE(*std::min_element(s.vram.begin(), s.vram.end()), 32) << "frame " << s.loop;
    }
    EXPECT_GE(frames, 250);
    EXPECT_EQ(Loop, 250);
}

TEST_F(SpotlightScene, SpaceEndsTheSceneEarly) {
    Start({{5, kSpace}});
    Play(DoDxogl, 250);
    EXPECT_FALSE(FinDeLaDemo);
    EXPECT_EQ(Loop, 250);
    EXPECT_LT(shots.back().loop, 20);
}

// The rows against the plain form, on a frame of every colour: discs well
// inside, with their rim on each edge or one pixel past it, off the frame and
// wrapping round 16 bits, every radius up to 20 and the largest, and steps of
// 0 (a black pixel stays black), 1 to 8 and up to 255.
TEST_F(SpotlightScene, TheRowsLightWhatThePlainFormLights) {
    Start();
    std::mt19937 random(20261226);
    std::vector<uint8_t> before(kFrameBlockBytes);
    for (uint8_t& v : before) v = static_cast<uint8_t>(random());
    for (int r = 0; r <= 20; ++r)
        for (const uint8_t ajout : {0, 1, 5, 8, 31, 200, 255}) {
            const std::pair<int, int> centres[] = {
                {160, 100},         {r, r},
                {319 - r, 199 - r}, {r - 1, 100},
                {320 - r, 100},     {160, r - 1},
                {160, 200 - r},     {0, 0},
                {65530, 3},         {5, 65530},
                {319, 199},         {100, 190},
                {r - 1, r - 1},     {320 - r, 200 - r},
                {r - 2, 0},         {0, 201 - r},
            };
            for (const auto& [x, y] : centres) {
                SCOPED_TRACE(testing::Message() << "radius " << r << ", step " << int{ajout}
                                                << ", centre " << x << "," << y);
                std::memcpy(EcranBuffer, before.data(), kFrameBlockBytes);
                EclaireDisquePlain(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                   static_cast<uint8_t>(r), ajout);
                const std::vector<uint8_t> plain(EcranBuffer, EcranBuffer + kFrameBlockBytes);
                std::memcpy(EcranBuffer, before.data(), kFrameBlockBytes);
                EclaireDisque(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint8_t>(r), ajout);
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), EcranBuffer));
            }
        }
    std::memcpy(EcranBuffer, before.data(), kFrameBlockBytes);
    EclaireDisquePlain(160, 100, 255, 3);
    const std::vector<uint8_t> plain(EcranBuffer, EcranBuffer + kFrameBlockBytes);
    std::memcpy(EcranBuffer, before.data(), kFrameBlockBytes);
    EclaireDisque(160, 100, 255, 3);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), EcranBuffer)) << "radius 255";
}

}  // namespace
}  // namespace quexal

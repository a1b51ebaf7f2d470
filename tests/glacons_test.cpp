#include "scenes/glacons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

using IceCubes = ShowHarness;

// Squared distance from a lone blob's centre -> the level it shows once banded.
uint8_t LoneBlobLevel(int d) {
    if (d <= 25) return 64;
    if (d <= 37) return 60;
    if (d <= 76) return 40;
    return 0;
}

TEST_F(IceCubes, ALoneBlobShowsThreeBandsLightestAtTheCore) {
    Start();
    std::memset(EcranBuffer, 0, kFrameBytes);
    TGlacon blob;
    blob.Init(80, 90, 40, 40);
    EXPECT_EQ(blob.DemiLargeur, 20);
    EXPECT_EQ(blob.DemiHauteur, 20);
    blob.Affiche();
    CutGlowIntoBands();
    for (int dy = -22; dy <= 22; ++dy)
        for (int dx = -22; dx <= 22; ++dx)
            ASSERT_EQ(GetPixel(static_cast<uint16_t>(80 + dx), static_cast<uint16_t>(90 + dy),
                               EcranBuffer),
                      LoneBlobLevel(dx * dx + dy * dy))
                << "dx " << dx << " dy " << dy;
}

TEST_F(IceCubes, BlobGlowsAddUpAndAreCappedAt64) {
    Start();
    std::memset(EcranBuffer, 0, kFrameBytes);
    TGlacon a, b;
    a.Init(70, 100, 40, 40);
    b.Init(82, 100, 40, 40);
    a.Affiche();
    b.Affiche();
    // Raw glow before banding: (76, 100) is 6 from a (1500/36 -> 42) and 6 from b.
    EXPECT_EQ(GetPixel(76, 100, EcranBuffer), 64);
    // (76, 108): 100 from both, 15 + 15.
    EXPECT_EQ(GetPixel(76, 108, EcranBuffer), 30);
    // Window corner of a alone: 1500/800 -> 2.
    EXPECT_EQ(GetPixel(50, 80, EcranBuffer), 2);
    // Just outside both windows nothing is written.
    EXPECT_EQ(GetPixel(49, 100, EcranBuffer), 0);
    EXPECT_EQ(GetPixel(70, 79, EcranBuffer), 0);
    CutGlowIntoBands();
    // Alone, 100 from a centre would fall to 0; the pair lifts it into the 40 band.
    EXPECT_EQ(GetPixel(76, 108, EcranBuffer), 40);
    EXPECT_EQ(GetPixel(50, 80, EcranBuffer), 0);
}

TEST_F(IceCubes, BandingMapsEveryLevelOfItsRegionAndNothingOutside) {
    Start();
    struct Case {
        uint8_t before, after;
    };
    const Case cases[] = {{0, 0},   {1, 0},   {19, 0},  {20, 40}, {39, 40},
                          {40, 60}, {59, 60}, {60, 64}, {64, 64}, {65, 64}};
    for (const Case& c : cases) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        for (uint16_t y : {14, 15, 165, 166})
            for (uint16_t x : {0, 160, 161}) PutPixel(x, y, c.before, EcranBuffer);
        CutGlowIntoBands();
        for (uint16_t y : {15, 165})
            for (uint16_t x : {0, 160})
                EXPECT_EQ(GetPixel(x, y, EcranBuffer), c.after) << +c.before;
        EXPECT_EQ(GetPixel(0, 14, EcranBuffer), c.before);
        EXPECT_EQ(GetPixel(161, 15, EcranBuffer), c.before);
        EXPECT_EQ(GetPixel(0, 166, EcranBuffer), c.before);
    }
}

// Blobs anywhere, over a frame that already holds levels of every size,
// their windows running past the edges, the top and the end of the frame
// block: the same bytes as adding the glow pixel by pixel, 1500 / d rounded
// (at least 1, the cap at the centre), capped, unwritten where it stays at 1.
TEST_F(IceCubes, ABlobAddsItsGlowPixelByPixelWhereverItStands) {
    Start();
    auto glow = [](int d) {
        if (d == 0) return 64;
        return std::max(static_cast<int>(std::floor(1500.0 / d + 0.5)), 1);
    };
    struct Place {
        uint16_t x, y;
        uint8_t largeur, hauteur;
    };
    const Place places[] = {{80, 110, 40, 40}, {0, 0, 40, 40},    {319, 199, 40, 40},
                            {5, 204, 40, 40},  {100, 60, 10, 30}, {200, 150, 255, 3},
                            {65530, 3, 40, 40}};
    for (const Place& at : places) {
        std::vector<uint8_t> expected(kFrameBlockBytes);
        for (size_t p = 0; p < kFrameBlockBytes; ++p)
            expected[p] = EcranBuffer[p] = static_cast<uint8_t>((p * 7) % 70);
        const int dl = at.largeur / 2, dh = at.hauteur / 2;
        for (int dy = -dh; dy <= dh; ++dy)
            for (int dx = -dl; dx <= dl; ++dx) {
                const auto a = PixelAddress(static_cast<uint16_t>(at.x + dx),
                                            static_cast<uint16_t>(at.y + dy));
                const int c = std::min(expected[a] + glow(dx * dx + dy * dy), 64);
                if (c > 1) expected[a] = static_cast<uint8_t>(c);
            }
        TGlacon blob;
        blob.Init(at.x, at.y, at.largeur, at.hauteur);
        blob.Affiche();
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), EcranBuffer))
            << at.x << "," << at.y << " " << int{at.largeur} << "x" << int{at.hauteur};
    }
}

// Every level a pixel can hold, against the band's formula: min(p - p % 20
// + 20, 64), and 0 where that is below 21.
TEST_F(IceCubes, BandingTakesEveryLevelToTheTopOfItsBand) {
    Start();
    for (int p = 0; p <= 255; ++p) {
        int band = std::min(p - p % 20 + 20, 64);
        if (band < 21) band = 0;
        PutPixel(static_cast<uint16_t>(p % 160), static_cast<uint16_t>(20 + p / 160),
                 static_cast<uint8_t>(p), EcranBuffer);
        CutGlowIntoBands();
        ASSERT_EQ(GetPixel(static_cast<uint16_t>(p % 160), static_cast<uint16_t>(20 + p / 160),
                           EcranBuffer),
                  band)
            << "level " << p;
    }
}

TEST_F(IceCubes, NoFrameWhenTheDurationIsZeroButEverythingIsSetUp) {
    Start();
    SetPalette2(67, 1, 2, 3);  // not the scene's: left as the previous scene left it
    SetPalette2(209, 4, 5, 6);
    std::memset(EcranBuffer, 7, kFrameBytes);
    DoGlacons(0);
    EXPECT_TRUE(shots.empty() || shots.back().loop < 0);
    EXPECT_EQ(Loop, 0);
    for (uint32_t b = 0; b < kFrameBytes; ++b) ASSERT_EQ(EcranBuffer[b], 0) << b;
    EXPECT_EQ(ph1, "QUEXAL GLACON");
    EXPECT_EQ(ph2, "DANS NOTRE");
    EXPECT_EQ(ph3, "WHISKY");

    using Rgb = std::array<int, 3>;
    const std::pair<int, Rgb> expected[] = {
        {0, {0, 0, 0}},    {1, {17, 9, 21}},  {20, {26, 18, 14}}, {40, {36, 28, 8}},
        {60, {46, 38, 1}}, {64, {48, 40, 0}}, {65, {58, 50, 12}}, {66, {57, 56, 49}},
        {67, {1, 2, 3}},   {70, {63, 0, 0}},  {71, {0, 0, 63}},   {200, {63, 63, 63}},
        {209, {4, 5, 6}},  {210, {0, 0, 0}},  {255, {0, 0, 0}},
    };
    for (const auto& [index, rgb] : expected) EXPECT_EQ(DacEntry(index), rgb) << "index " << index;
}

TEST_F(IceCubes, CocktailGlassesAtFrameZero) {
    Start();
    Play(DoGlacons, 1);
    const Shot& f = FrameWithLoop(0);
    // Red: X 220, Y 50, 90 x 50; blue: X 210, Y 150, 64 x 40.
    const std::array<std::array<int, 2>, 10> red = {{{220, 50},
                                                     {260, 82},
                                                     {260, 93},
                                                     {220, 97},
                                                     {220, 100},
                                                     {310, 100},
                                                     {310, 97},
                                                     {269, 93},
                                                     {269, 82},
                                                     {310, 50}}};
    const std::array<std::array<int, 2>, 10> blue = {{{210, 150},
                                                      {239, 176},
                                                      {239, 185},
                                                      {210, 187},
                                                      {210, 190},
                                                      {274, 190},
                                                      {274, 187},
                                                      {244, 185},
                                                      {244, 176},
                                                      {274, 150}}};
    for (const auto& [x, y] : red) EXPECT_EQ(f.At(x, y), 70) << x << "," << y;
    for (const auto& [x, y] : blue) EXPECT_EQ(f.At(x, y), 71) << x << "," << y;
    // Open bowls; stems hollow; nothing just outside the base corners.
    EXPECT_EQ(f.At(265, 50), 0);
    EXPECT_EQ(f.At(242, 150), 0);
    EXPECT_EQ(f.At(264, 88), 0);
    EXPECT_EQ(f.At(241, 180), 0);
    EXPECT_EQ(f.At(311, 100), 0);
    EXPECT_EQ(f.At(209, 190), 0);
    EXPECT_EQ(f.At(220, 101), 0);
}

// Draws text the way the caption expects it, into a blank frame.
std::vector<uint8_t> Lettered(const std::vector<std::array<int, 2>>& at, const std::string& text) {
    std::vector<uint8_t> frame(kFrameBlockBytes, 0);
    for (size_t c = 0; c < text.size(); ++c)
        EcritLettreXY(static_cast<uint16_t>(at[c][0]), static_cast<uint16_t>(at[c][1]), text[c],
                      frame.data());
    return frame;
}

TEST_F(IceCubes, CaptionLettersBounceByTheirPositionAndTheFrame) {
    Start();
    Play(DoGlacons, 6);
    // Shift per letter k at Loop L: |((k + L) % 10) - 5|, on a 10-pixel pitch from 162.
    struct Case {
        int32_t loop;
        std::vector<int> firstLineX;  // "QUEXAL GLACON", row 10
    };
    const Case cases[] = {
        {0, {176, 185, 194, 203, 212, 223, 234, 245, 256, 267, 276, 285, 294}},
        {5, {173, 184, 195, 206, 217, 226, 235, 244, 253, 262, 273, 284, 295}},
    };
    for (const Case& c : cases) {
        const Shot& f = FrameWithLoop(c.loop);
        std::vector<std::array<int, 2>> at;
        for (int x : c.firstLineX) at.push_back({x, 10});
        const std::vector<uint8_t> want = Lettered(at, "QUEXAL GLACON");
        for (int y = 8; y <= 24; ++y)
            for (int x = 168; x <= 312; ++x)
                ASSERT_EQ(f.At(x, y), want[y * 320 + x] ? 200 : 0)
                    << "loop " << c.loop << " at " << x << "," << y;
    }
    // At frame 0 the first letter of every line is shifted by 4.
    const Shot& f = FrameWithLoop(0);
    const std::vector<uint8_t> d = Lettered({{172, 30}}, "D");
    const std::vector<uint8_t> w = Lettered({{206, 120}}, "W");
    int inkD = 0, inkW = 0;
    for (int p = 0; p < 64000; ++p) {
        if (d[p]) {
            ++inkD;
            EXPECT_EQ(f.vram[p], 200) << p;
        }
        if (w[p]) {
            ++inkW;
            EXPECT_EQ(f.vram[p], 200) << p;
        }
    }
    EXPECT_GT(inkD, 0);
    EXPECT_GT(inkW, 0);
}

TEST_F(IceCubes, TumblerHoldsWhiskyAndBlobBandsOnly) {
    Start();
    Play(DoGlacons, 300);
    for (int32_t loop : {0, 50, 150, 299}) {
        const Shot& f = FrameWithLoop(loop);
        Look("glacons_" + std::to_string(loop), f);
        // Below row 60 inside the inner walls: whisky, or a blob band.
        std::set<uint8_t> seen;
        for (int y = 60; y <= 178; ++y)
            for (int x = 13; x <= 154; ++x) seen.insert(f.At(x, y));
        EXPECT_TRUE(seen.count(65)) << loop;
        EXPECT_TRUE(seen.count(64)) << loop;
        for (uint8_t v : seen) EXPECT_TRUE(v == 40 || v == 60 || v == 64 || v == 65) << +v;
        // Walls, rounded inner corners, the bumps of the base.
        for (auto [x, y] : std::vector<std::array<int, 2>>{{0, 100},
                                                           {166, 100},
                                                           {5, 100},
                                                           {161, 100},
                                                           {158, 177},
                                                           {8, 177},
                                                           {80, 180},
                                                           {23, 193},
                                                           {143, 193},
                                                           {3, 199}})
            EXPECT_EQ(f.At(x, y), 66) << loop << " at " << x << "," << y;
        // Above the whisky and between the walls: black but for the signature.
        EXPECT_EQ(f.At(120, 30), 0);
        EXPECT_EQ(f.At(2, 100), 0);
    }
    EXPECT_EQ(FrameWithLoop(0).At(105, 130), 64);  // blob 1's centre at frame 0
}

TEST_F(IceCubes, SpaceEndsOnlyTheScene) {
    Start({{10, 32}});
    DoGlacons(300);
    EXPECT_FALSE(FinDeLaDemo);
    EXPECT_EQ(Loop, 300);
    int32_t last = -1;
    for (const Shot& s : shots) last = std::max(last, s.loop);
    EXPECT_GE(last, 5);
    EXPECT_LT(last, 20);
}

TEST_F(IceCubes, EscapeEndsTheShow) {
    Start({{10, 27}});
    DoGlacons(300);
    EXPECT_TRUE(FinDeLaDemo);
    EXPECT_LT(Loop, 20);
}

}  // namespace
}  // namespace quexal

#include "scenes/bump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "frame_block.h"
#include "graphics/fonts13h.h"
#include "graphics/lines.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"
#include "pcx_files.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;

TEST(BumpShading, FalloffsMultiplyAndSlopesShiftTheApparentDistance) {
    struct Case {
        int16_t ecartX, ecartY, penteX, penteY;
        uint8_t colour;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 252, "both falloffs 127: 127 * 127 div 64"},
        {45, 27, 0, 0, 128, "82 * 100 = 8200, div 64 truncates"},
        {-45, -27, 0, 0, 128, "distance either side of the light"},
        {0, 0, 45, 27, 128, "a slope alone reads as distance"},
        {119, 0, 0, 0, 15, "8 * 127 = 1016 div 64"},
        {127, 0, 0, 0, 0, "IntensX 0"},
        {0, -127, 0, 0, 0, "IntensY 0"},
        {126, 126, 0, 0, 0, "1 * 1 div 64"},
        {200, 200, 0, 0, 0, "two negative falloffs are 0 each, not a positive product"},
        {10, 0, 10, 0, 252, "slope cancels the offset"},
        {200, -150, 200, -150, 252, "cancelling far from the light"},
        {-255, 255, -255, 255, 252, "cancelling at the largest slopes"},
        {10, 0, -10, 0, 212, "a slope the other way adds to the offset"},
        {-279, -150, 255, 255, 0, "the largest apparent distance, no wrap"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadeReliefPixel(c.ecartX, c.ecartY, c.penteX, c.penteY), c.colour) << c.what;
}

// The scene with a height picture of the test's own under gfx/ in a scratch
// directory, or with the demo's own where none is given.
class BumpScene : public ShowHarness {
protected:
    void TearDown() override {
        ShowHarness::TearDown();
        dir.reset();
    }

    // A width x height picture, every pixel fill but the ones given.
    void UsePicture(uint16_t width, uint16_t height, uint8_t fill,
                    const std::vector<std::array<int, 3>>& pixels = {}) {
        std::vector<uint8_t> p(static_cast<size_t>(width * height), fill);
        for (const auto& [x, y, v] : pixels) p[static_cast<size_t>(y * width + x)] = v;
        if (!dir) dir.emplace();
        dir->Write("gfx/idees4.pcx", PcxFile(width, height, PcxCodes(p)));
    }

    static uint8_t Height(int x, int y) {
        return GetPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), TxtBuffer);
    }
    static uint8_t Noise(int x, int y) {
        return GetPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), FondBuffer);
    }

    std::optional<ScratchDirectory> dir;
};

// The top right group against its ten plain calls, on a block of heights
// the outlines cross: every turn the scene makes, each twice (the second
// from the table), and turns it never makes, which are drawn the plain way.
TEST(BumpStars, TheTopGroupFromItsTableIsWhatItsTenCallsDraw) {
    std::vector<int16_t> turns;
    for (int pass = 0; pass < 2; ++pass)
        for (int16_t t = 0; t < 360; t += 6) turns.push_back(t);
    for (const int16_t t : {1, 359, -6, 360, 1000, -32768}) turns.push_back(t);
    for (const int16_t turn : turns) {
        SCOPED_TRACE(turn);
        FrameBlock plain, table;
        for (size_t a = 0; a < kFrameBlockBytes; ++a)
            plain.block[a] = table.block[a] = static_cast<uint8_t>(a * 7 % 100);
        for (uint16_t r = 25; r >= 16; --r) Etoile(275, 32, r, r, turn, 5, 63, plain.f);
        DrawTopStars(turn, table.f);
        const auto differ =
            std::mismatch(plain.block.begin(), plain.block.end(), table.block.begin());
        ASSERT_TRUE(differ.first == plain.block.end())
            << "first at address " << (differ.first - plain.block.begin());
    }
}

// The lower group from what is kept against its 26 plain calls, on a block
// of every value: every centre and turn the scene makes over two of its
// cycles (the second from what was kept), squares touching each edge of the
// screen, and centres and turns it never makes, some drawn the plain way.
TEST(BumpStars, TheLowerGroupKeptIsWhatItsTwentySixCallsDraw) {
    struct State {
        uint16_t cx, cy;
        int16_t turn;
    };
    std::vector<State> states;
    for (int32_t loop = 0; loop < 360; ++loop) {
        const Real48 a = 5 * loop * kPi / 90.0;
        states.push_back({static_cast<uint16_t>(Round(std::cos(a) * 20.0) + 100),
                          static_cast<uint16_t>(Round(std::sin(a) * 10.0) + 162),
                          static_cast<int16_t>((6 * loop) % 360)});
    }
    for (const State s :
         {State{25, 25, 0}, State{294, 174, 90}, State{25, 174, 7}, State{294, 25, -6},
          State{24, 100, 0}, State{295, 100, 0}, State{100, 24, 30}, State{100, 175, 30},
          State{0, 0, 0}, State{65535, 100, 12}, State{160, 100, 1000}, State{160, 100, -32768}})
        for (int pass = 0; pass < 2; ++pass) states.push_back(s);
    LowerStars lower;
    for (const State& s : states) {
        SCOPED_TRACE(testing::Message() << s.cx << ", " << s.cy << ", turn " << s.turn);
        FrameBlock plain, kept;
        for (size_t a = 0; a < kFrameBlockBytes; ++a)
            plain.block[a] = kept.block[a] = static_cast<uint8_t>(a * 7);
        for (int16_t n = 0; n <= 25; ++n) {
            const auto r = static_cast<uint16_t>(25 - n);
            Etoile(s.cx, s.cy, r, r, static_cast<int16_t>(-s.turn), 5,
                   static_cast<uint8_t>(std::min(5 * n + 200, 255)), plain.f);
        }
        lower.Draw(s.cx, s.cy, s.turn, kept.f);
        const auto differ =
            std::mismatch(plain.block.begin(), plain.block.end(), kept.block.begin());
        ASSERT_TRUE(differ.first == plain.block.end())
            << "first at address " << (differ.first - plain.block.begin());
    }
}

// A pool of side 253 around the light, the product of the two falloffs.
uint8_t FlatGround(int x, int y, int lightX, int lightY) {
    return ShadeReliefPixel(static_cast<int16_t>(x - lightX), static_cast<int16_t>(y - lightY), 0,
                            0);
}

TEST_F(BumpScene, OnFlatGroundTheLightPoolFollowsItsPath) {
    Start();
    UsePicture(160, 100, 0);
    Play(DoBump, 91);
    struct Case {
        int32_t loop;
        int lightX, lightY;
    };
    const Case cases[] = {{0, 280, 100}, {20, 181, 129}, {45, 40, 71}, {90, 280, 52}};
    // The picture's three copies are flat at 0 there, clear of both stars:
    // rows 1..58 of the upper left quarter and rows 59..125 right across.
    auto flat = [](int x, int y) {
        return x >= 1 && x <= 318 && ((y >= 1 && y <= 58 && x <= 158) || (y >= 59 && y <= 125));
    };
    for (const Case& c : cases) {
        const Shot& f = FrameWithLoop(c.loop);
        Look("bump_flat_" + std::to_string(c.loop), f);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (!flat(x, y) || (y <= 10 && x <= 71)) continue;  // signature
                ASSERT_EQ(f.At(x, y), FlatGround(x, y, c.lightX, c.lightY))
                    << "loop " << c.loop << " at " << x << "," << y;
            }
        EXPECT_EQ(f.At(c.lightX, c.lightY), 252) << c.loop;
    }
}

TEST_F(BumpScene, EachSideOfARaisedPixelTakesTheSlopeOfItsNeighbours) {
    Start();
    // Picture (130, 45) stands at (290, 95) in the right-hand copy, 10 right
    // of and 5 above the light of frame 0 at (280, 100).
    UsePicture(160, 100, 0, {{130, 45, 40}});
    Play(DoBump, 1);
    const Shot& f = FrameWithLoop(0);
    struct Case {
        int x, y;
        uint8_t colour;
        const char* what;
    };
    const Case cases[] = {
        {289, 95, 183, "left neighbour: PenteX +40 against EcartX 9"},
        {291, 95, 144, "right neighbour: PenteX -40 with EcartX 11"},
        {290, 94, 148, "upper neighbour: PenteY +40 against EcartY -6"},
        {290, 96, 166, "lower neighbour: PenteY -40 with EcartY -4"},
        {290, 95, 223, "the top itself: its neighbours are level"},
        {288, 95, 226, "flat ground"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.At(c.x, c.y), c.colour) << c.what;
}

TEST_F(BumpScene, StampsCoverThreeQuartersOfTheNoiseBut255LetsItThroughAnd0DigsAHole) {
    Start();
    UsePicture(160, 100, 150, {{10, 10, 255}, {20, 10, 0}, {159, 99, 255}});
    Play(DoBump, 1);
    struct Case {
        int x, y;
        std::optional<uint8_t> height;  // none: the noise stays
        const char* what;
    };
    const Case cases[] = {
        {10, 10, std::nullopt, "255 at copy 1"},
        {170, 60, std::nullopt, "255 at copy 2"},
        {10, 110, std::nullopt, "255 at copy 3"},
        {20, 10, 0, "0 at copy 1"},
        {180, 60, 0, "0 at copy 2"},
        {20, 110, 0, "0 at copy 3"},
        {159, 99, std::nullopt, "the last pixel read, 255, copy 1"},
        {319, 149, std::nullopt, "the last pixel read, 255, copy 2"},
        {159, 199, std::nullopt, "the last pixel read, 255, copy 3"},
        {0, 0, 150, "copy 1 from its corner"},
        {158, 99, 150, "copy 1 to its last row"},
        {160, 50, 150, "copy 2 from its corner"},
        {318, 149, 150, "copy 2 to its last row"},
        {0, 100, 150, "copy 3 from its corner"},
        {158, 199, 150, "copy 3 to its last row"},
        {160, 49, std::nullopt, "above copy 2"},
        {200, 20, std::nullopt, "upper right, clear of the star"},
        {319, 0, std::nullopt, "top right corner"},
        {160, 150, std::nullopt, "below copy 2"},
        {319, 199, std::nullopt, "bottom right corner"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Height(c.x, c.y), c.height.value_or(Noise(c.x, c.y))) << c.what;
}

TEST_F(BumpScene, StarsTurnOppositeWaysAndTheLowerOneCircles) {
    Start();
    UsePicture(160, 100, 255);  // noise everywhere: heights 0..99 but the stars'
    // The end of each outline along one axis from its centre is that outline's
    // own pixel: the smaller ones drawn after it never reach so far out.
    constexpr uint8_t kUpperHeight = 63;
    auto lowerArm = [](int r) { return std::min(5 * (25 - r) + 200, 255); };
    struct Case {
        int32_t loop;
        int upperX, upperY, upperDx, upperDy;  // centre, then the arm's direction
        int lowerX, lowerY, lowerDx, lowerDy;
    };
    const Case cases[] = {
        {0, 275, 32, 1, 0, 120, 162, 1, 0},   // both at 0 degrees, pointing right
        {3, 275, 32, 0, 1, 117, 167, 0, -1},  // +18 degrees: down; -18: up
    };
    for (const Case& c : cases) {
        Play(DoBump, static_cast<uint16_t>(c.loop + 1));
        for (int r = 16; r <= 25; ++r)
            EXPECT_EQ(Height(c.upperX + r * c.upperDx, c.upperY + r * c.upperDy), kUpperHeight)
                << "loop " << c.loop << " upper radius " << r;
        for (int r = 0; r <= 25; ++r)
            EXPECT_EQ(Height(c.lowerX + r * c.lowerDx, c.lowerY + r * c.lowerDy), lowerArm(r))
                << "loop " << c.loop << " lower radius " << r;
    }
}

TEST_F(BumpScene, NothingShownWhenTheSceneMayNotRunButEverythingIsSetUp) {
    struct Case {
        uint16_t duree;
        bool finished;
    };
    for (const Case& c : {Case{0, false}, Case{350, true}}) {
        Start();
        UsePicture(161, 100, 9);
        SetPalette2(0, 1, 2, 3);  // not the scene's
        std::memset(TxtBuffer, 7, kFrameBytes);
        std::memset(EcranBuffer, 7, kFrameBytes);
        FinDeLaDemo = c.finished;
        Randomize(77);
        DoBump(c.duree);
        const char* what = c.finished ? "show already ended" : "no frames";

        EXPECT_TRUE(std::none_of(shots.begin(), shots.end(), [](const Shot& s) {
            return s.loop >= 0;
        })) << what;
        EXPECT_EQ(Loop, 0) << what;
        // Loaded (the header is this file's) and freed again.
        EXPECT_EQ(ImageRelief.FileName, "gfx\\idees4.pcx") << what;
        EXPECT_EQ(ImageRelief.Header.MaxGauche, 160) << what;
        EXPECT_EQ(ImageRelief.Taille, 0) << what;
        EXPECT_EQ(ImageRelief.GetPoint(0, 0), 0) << what;

        using Rgb = std::array<int, 3>;
        const std::pair<int, Rgb> palette[] = {
            {0, {1, 2, 3}},      {1, {0, 0, 1}},      {7, {0, 3, 7}},      {8, {1, 4, 8}},
            {63, {7, 31, 63}},   {64, {8, 32, 63}},   {125, {15, 62, 63}}, {126, {15, 63, 63}},
            {200, {25, 63, 63}}, {252, {31, 63, 63}}, {255, {31, 63, 63}},
        };
        for (const auto& [index, rgb] : palette)
            EXPECT_EQ(DacEntry(index), rgb) << what << ", index " << index;

        Randomize(77);
        for (uint16_t y = 0; y < 200; ++y)
            for (uint16_t x = 0; x < 320; ++x)
                ASSERT_EQ(GetPixel(x, y, FondBuffer), Random(100))
                    << what << " at " << x << "," << y;
        for (uint32_t b = 0; b < kFrameBytes; ++b) {
            ASSERT_EQ(TxtBuffer[b], 0) << what << " TxtBuffer " << b;
            ASSERT_EQ(EcranBuffer[b], 0) << what << " EcranBuffer " << b;
        }
        // The text colour stays 255 for the next scene.
        FrameBlock text;
        EcritTexteXY(0, 0, "T", text.f);
        EXPECT_EQ(*std::max_element(text.block.begin(), text.block.end()), 255) << what;
        TearDown();
    }
}

TEST_F(BumpScene, KeysEndTheSceneAndThePictureIsFreedAllTheSame) {
    struct Case {
        uint8_t key;
        bool endsShow;
    };
    for (const Case& c : {Case{kSpace, false}, Case{kEscape, true}}) {
        Start({{5, c.key}});
        UsePicture(160, 100, 9);
        Play(DoBump, 350);
        EXPECT_EQ(FinDeLaDemo, c.endsShow) << +c.key;
        EXPECT_TRUE(c.endsShow ? Loop < 20 : Loop == 350) << +c.key << " Loop " << Loop;
        EXPECT_LT(shots.back().loop, 20) << +c.key;
        EXPECT_EQ(ImageRelief.Taille, 0) << +c.key;
        TearDown();
    }
}

TEST_F(BumpScene, PlaysItsFramesWithABlackBorderAndTheSignatureOnTop) {
    Start();
    Play(DoBump, 350);
    EXPECT_EQ(Loop, 350);
    for (int32_t loop : {0, 45, 90, 175, 349})
        Look("bump_" + std::to_string(loop), FrameWithLoop(loop));

    // Where "TRUXOLEM" has ink at the top left, as the font writes it.
    FrameBlock signature;
    EcritTexteXY(0, 0, "TRUXOLEM", signature.f);
    int frames = 0;
    for (const Shot& s : shots) {
        if (s.loop < 0) continue;
        ++frames;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool ink = signature.At(x, y) != 0;
                const bool edge = x == 0 || x == 319 || y == 0 || y == 199;
                if (ink)
                    ASSERT_EQ(s.At(x, y), 255) << "frame " << s.loop << " at " << x << "," << y;
                else if (edge)
                    ASSERT_EQ(s.At(x, y), 0) << "frame " << s.loop << " at " << x << "," << y;
                else
                    ASSERT_LE(s.At(x, y), 252) << "frame " << s.loop << " at " << x << "," << y;
            }
    }
    EXPECT_GE(frames, 350);
}

}  // namespace
}  // namespace quexal

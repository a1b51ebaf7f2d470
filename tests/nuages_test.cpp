#include "scenes/nuages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "frame_block.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr char kCaption[] = "...QUEXAL TALENT...";

using CloudScene = ShowHarness;

double FromCentre(int x, int y) { return std::hypot(x - 159, y - 110); }

bool InSignatureBand(int x, int y) { return x <= 180 && y <= 38; }

// The swirl walking its table against the plain form: tables whose rings
// share addresses with each other and within themselves (a small range of
// addresses, so that many reads see what the pass just wrote), frames of every
// value (so that both limits hold), and rotations small, large, and near where
// the sum wraps round 16 bits.
TEST(CloudSwirl, TheTableWalkDrawsWhatThePlainFormDraws) {
    std::mt19937 random(20261226);
    for (const uint16_t radius : {uint16_t{45}, uint16_t{1}, uint16_t{3}})
        for (const uint16_t span : {uint16_t{400}, uint16_t{65535}})
            for (const uint16_t rotation : {0, 5, 9, 359, 360, 1234, 65175, 65176, 65535}) {
                SCOPED_TRACE(testing::Message() << "radius " << radius << ", addresses 0.." << span
                                                << ", rotation " << rotation);
                std::vector<uint16_t> table((radius + 1u) * 360u);
                for (uint16_t& a : table)
                    a = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, span)(random));
                FrameBlock plain, walked;
                for (size_t a = 0; a < kFrameBlockBytes; ++a)
                    plain.block[a] = walked.block[a] = static_cast<uint8_t>(random());
                TourneNuagePlain(table.data(), radius, rotation, plain.f);
                TourneNuageTable(table.data(), radius, rotation, walked.f);
                const auto differ =
                    std::mismatch(plain.block.begin(), plain.block.end(), walked.block.begin());
                ASSERT_TRUE(differ.first == plain.block.end())
                    << "first at address " << (differ.first - plain.block.begin());
            }
}

TEST_F(CloudScene, CarsDriveLeftAndStartAgainAtTheRightOnceTheyCrossColumnZero) {
    Start();
    struct Case {
        uint16_t x;
        int8_t speed;
        bool restarts;
        uint16_t after;  // when it does not restart
    };
    const Case cases[] = {
        {250, -1, false, 249}, {7, -7, false, 0}, {3, -7, true, 0},
        {0, -1, true, 0},      {1, -1, false, 0}, {100, -4, false, 96},
    };
    for (const Case& c : cases) {
        for (int draw = 0; draw < 20; ++draw) {
            TVoiture car{c.x, 184, 3, 107, c.speed};
            MouvementVoiture(car);
            if (!c.restarts) {
                EXPECT_EQ(car.X, c.after) << c.x << " at " << int{c.speed};
                EXPECT_EQ(car.Modele, 3);
                EXPECT_EQ(car.Coul, 107);
                EXPECT_EQ(car.Vitesse, c.speed);
                continue;
            }
            EXPECT_EQ(car.X, 250) << c.x << " at " << int{c.speed};
            EXPECT_EQ(car.Y, 184);
            EXPECT_LE(car.Modele, 7);
            EXPECT_GE(car.Coul, 105);
            EXPECT_LE(car.Coul, 110);
            EXPECT_GE(car.Vitesse, -7);
            EXPECT_LE(car.Vitesse, -1);
        }
    }
}

TEST_F(CloudScene, ANewCarTakesEveryColourSpriteAndSpeed) {
    Start();
    std::set<int> colours, models, speeds;
    for (int n = 0; n < 500; ++n) {
        TVoiture car{};
        InitVoiture(car);
        colours.insert(car.Coul);
        models.insert(car.Modele);
        speeds.insert(car.Vitesse);
    }
    EXPECT_EQ(colours, (std::set<int>{105, 106, 107, 108, 109, 110}));
    EXPECT_EQ(models, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(speeds, (std::set<int>{-7, -6, -5, -4, -3, -2, -1}));
}

TEST_F(CloudScene, TheCaptionClimbsWrapsPastTheTopAndIsHeldAtColumn150) {
    Start();
    struct Case {
        uint16_t x, y;
        std::set<uint16_t> xs;
        uint16_t y2;
    };
    const Case cases[] = {
        {140, 150, {139, 140, 141}, 149}, {140, 1, {139, 140, 141}, 0},
        {140, 0, {139, 140, 141}, 150},  // row -1 wraps to 65535, past 200
        {150, 80, {149, 150}, 79},       // held at 150 from above
        {0, 80, {1, 0, 150}, 79},        // column -1 wraps and lands on 150
    };
    for (const Case& c : cases) {
        std::set<uint16_t> seen;
        for (int draw = 0; draw < 60; ++draw) {
            uint16_t x = c.x, y = c.y;
            DeplaceTexte(x, y);
            EXPECT_EQ(y, c.y2) << "from row " << c.y;
            seen.insert(x);
        }
        EXPECT_EQ(seen, c.xs) << "from column " << c.x;
    }
}

TEST_F(CloudScene, SetsUpEvenWithoutAFrame) {
    Start();
    SetPalette2(0, 0, 0, 0);
    SetPalette2(103, 1, 2, 3);
    DoNuages(0);
    for (const Shot& s : shots) EXPECT_LT(s.loop, 0);
    for (uint32_t a = 0; a < kFrameBytes; ++a) ASSERT_EQ(EcranBuffer[a], 255) << a;
    EXPECT_EQ(DacEntry(1), (std::array{63, 63, 63}));
    EXPECT_EQ(DacEntry(55), (std::array{36, 63, 63}));
    EXPECT_EQ(DacEntry(83), (std::array{0, 9, 63}));
    EXPECT_EQ(DacEntry(89), (std::array{0, 0, 28}));
    EXPECT_EQ(DacEntry(91), (std::array{0, 0, 10}));
    EXPECT_EQ(DacEntry(102), (std::array{2, 2, 13}));
    EXPECT_EQ(DacEntry(103), (std::array{1, 2, 3}));  // left as it was
    EXPECT_EQ(DacEntry(108), (std::array{63, 0, 63}));
    EXPECT_EQ(DacEntry(111), (std::array{30, 30, 30}));
    EXPECT_EQ(DacEntry(255), (std::array{0, 0, 0}));
}

// The first pass finds 255 everywhere but at the seeds: the disc turns to the
// rim colour 91 except where the seeds' brightness has spread one ring. The
// polar writes leave a few pixels of the disc unwritten.
TEST_F(CloudScene, FirstFrameShowsTheDarkDiscOnUntouchedBackground) {
    Start();
    Play(DoNuages, 1);
    const Shot& first = FrameWithLoop(0);
    Look("nuages_000", first);
    int disc = 0, unwritten = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t c = first.At(x, y);
            const double r = FromCentre(x, y);
            if (InSignatureBand(x, y)) {
                ASSERT_TRUE(c == 0 || c == 92) << x << "," << y;  // lightest, first colour
            } else if (y >= 176) {
                ASSERT_TRUE(c == 111 || (c >= 105 && c <= 110)) << x << "," << y;
            } else if (y >= 149 && y < 160 && x >= 139 && x < 139 + 19 * 9 + 2) {
                continue;  // the caption's first row is 149
            } else if (r < 44) {
                ++disc;
                if (c == 255)
                    ++unwritten;
                else
                    ASSERT_TRUE(c >= 1 && c <= 91) << x << "," << y << " holds " << int{c};
            } else if (r > 47) {
                ASSERT_EQ(c, 255) << x << "," << y;
            }
        }
    EXPECT_LT(unwritten * 50, disc);
    // Near the rim, far from every seed, the first pass leaves the darkest blue.
    int rim = 0, darkest = 0;
    for (int a = 0; a < 360; a += 3) {
        const double t = a * 3.14159265358979 / 180;
        const int x = static_cast<int>(std::lround(159 + 42 * std::cos(t)));
        const int y = static_cast<int>(std::lround(110 - 42 * std::sin(t)));
        if (y >= 149 || first.At(x, y) == 255) continue;
        ++rim;
        darkest += first.At(x, y) == 91;
    }
    EXPECT_EQ(darkest, rim);
    EXPECT_LE(first.At(159, 110), 30);  // the centre seed
}

// The caption is shown in one colour, then left behind in colour 0 where
// nothing repaints it; it starts at row 149 and column 139, 140 or 141.
TEST_F(CloudScene, TheCaptionLeavesItsImprintInColourZero) {
    Start();
    Play(DoNuages, 3);
    SetCouleurTexte(1);  // the scene leaves 0, which would draw nothing here
    const Shot& first = FrameWithLoop(0);
    const Shot& second = FrameWithLoop(1);
    int found = -1;
    for (int x0 = 139; x0 <= 141 && found < 0; ++x0) {
        std::vector<uint8_t> ink(kFrameBlockBytes, 0);
        EcritTexteXY(static_cast<uint16_t>(x0), 149, kCaption, ink.data());
        std::set<uint8_t> colours;
        for (uint32_t a = 0; a < kFrameBytes; ++a)
            if (ink[a]) colours.insert(first.vram[a]);
        if (colours.size() == 1 && *colours.begin() >= 1 && *colours.begin() <= 83) found = x0;
    }
    ASSERT_GE(found, 0) << "no caption in one colour 1..83 at row 149, columns 139..141";

    std::vector<uint8_t> ink(kFrameBlockBytes, 0);
    EcritTexteXY(static_cast<uint16_t>(found), 149, kCaption, ink.data());
    int imprinted = 0;
    for (uint32_t a = 0; a < kFrameBytes; ++a) {
        const int x = static_cast<int>(a % 320), y = static_cast<int>(a / 320);
        if (!ink[a] || FromCentre(x, y) < 47) continue;
        // The next caption stands a row higher and may cover a few of them.
        if (second.vram[a] == 0) ++imprinted;
    }
    EXPECT_GT(imprinted, 50);
}

// Cars keep to the road: columns 0..295, rows 177..197, also when one wraps.
TEST_F(CloudScene, CarsStayOnTheRoadForTheWholeScene) {
    Start();
    Play(DoNuages, 150);
    for (int32_t loop : {0, 40, 100, 149})
        Look("nuages_" + std::to_string(loop), FrameWithLoop(loop));
    int frames = 0;
    for (const Shot& s : shots) {
        if (s.loop < 0) continue;
        ++frames;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t c = s.At(x, y);
                if (c < 105 || c > 110) continue;
                ASSERT_TRUE(x <= 295 && y >= 177 && y <= 197)
                    << "car pixel at " << x << "," << y << " in frame " << s.loop;
            }
    }
    EXPECT_GE(frames, 150);
}

}  // namespace
}  // namespace quexal

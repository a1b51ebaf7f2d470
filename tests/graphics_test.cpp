#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "frame_block.h"
#include "graphics/lines.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"

namespace quexal {
namespace {

using Pixels = std::set<std::pair<int, int>>;

struct FrameFixture : ::testing::Test, FrameBlock {
    Pixels Lit() const {
        Pixels lit;
        for (uint32_t a = 0; a < kFrameBytes; ++a)
            if (block[a]) lit.insert({static_cast<int>(a % 320), static_cast<int>(a / 320)});
        return lit;
    }
};

using PixelAddressing = FrameFixture;

TEST_F(PixelAddressing, AddressesWrapInSixteenBitsWithoutClipping) {
    struct Case {
        uint16_t x, y;
        uint32_t byte;
    };
    const Case cases[] = {
        {319, 0, 319}, {320, 0, 320}, {0, 199, 63680}, {319, 199, 63999}, {65535, 1, 319},
    };
    for (const Case& c : cases) {
        std::fill(block.begin(), block.end(), 0);
        PutPixel(c.x, c.y, 7, f);
        EXPECT_EQ(block[c.byte], 7) << c.x << "," << c.y;
        EXPECT_EQ(GetPixel(c.x, c.y, f), 7);
    }
}

TEST_F(PixelAddressing, AddressesPastTheFrameStayInsideTheBlock) {
    PutPixel(0, 204, 9, f);  // byte 65280: outside the shown frame
    PutPixel(65535, 65535, 9, f);
    EXPECT_EQ(block[65280], 9);
    EXPECT_TRUE(Lit().empty());
}

using Lines = FrameFixture;

TEST_F(Lines, PlotOnePixelPerStepOfTheLongerAxisRoundingHalvesToEven) {
    struct Case {
        uint16_t x1, y1, x2, y2;
        Pixels expected;
    };
    const std::vector<Case> cases = {
        {10, 10, 10, 10, {{10, 10}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {5, 0, 5, 3, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {5, 3, 5, 0, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
    };
    for (const Case& c : cases) {
        std::fill(block.begin(), block.end(), 0);
        Ligne(c.x1, c.y1, c.x2, c.y2, 1, f);
        EXPECT_EQ(Lit(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST_F(Lines, VerticalSegmentAcrossTheSignBoundaryDrawsNothing) {
    Ligne(5, 65535, 5, 3, 1, f);  // one end "negative": lo > hi as unsigned
    EXPECT_TRUE(Lit().empty());
}

using Shapes = FrameFixture;

TEST_F(Shapes, PentagramJoinsEveryVertexToTheNextButOne) {
    Etoile(160, 100, 50, 50, 0, 5, 1, f);
    // The five vertices at 72, 144, 216, 288 and 360 degrees.
    for (const auto& [x, y] : Pixels{{175, 148}, {120, 129}, {120, 71}, {175, 52}, {210, 100}})
        EXPECT_EQ(GetPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), f), 1)
            << x << "," << y;
    EXPECT_EQ(GetPixel(160, 100, f), 0);  // the middle of a pentagram is hollow
}

TEST_F(Shapes, StarPointsRoundCentrePlusTermAsOneSum) {
    // Radius 5 at 300 and 150 degrees gives a term of exactly 2.5 here (the
    // extended cosine of 300 degrees and sine of 150 are 0.5): around an odd
    // centre the sum 103.5 rounds to 104. At 30 degrees the term lies a hair
    // above 2.5 and is lost in the sum 102.5 around centre 100, which rounds
    // to 102. Rounding the term alone would give 103 in all three cases.
    struct Case {
        uint16_t centre;
        int16_t depart;  // puts vertex 1 at the angle
        std::pair<int, int> vertex, neighbour;
    };
    const Case cases[] = {
        {101, 228, {104, 97}, {103, 97}},    // 300 degrees: x = 101 + 2.5
        {101, 78, {97, 104}, {97, 103}},     // 150 degrees: y = 101 + 2.5
        {100, -42, {104, 102}, {104, 103}},  // 30 degrees: y = 100 + 2.5 + a hair
    };
    for (const Case& c : cases) {
        std::fill(block.begin(), block.end(), 0);
        Etoile(c.centre, c.centre, 5, 5, c.depart, 5, 1, f);
        const Pixels lit = Lit();
        EXPECT_TRUE(lit.count(c.vertex)) << "depart " << c.depart;
        EXPECT_FALSE(lit.count(c.neighbour)) << "depart " << c.depart;
    }
}

TEST_F(Shapes, DiscOfRadiusZeroIsItsCentre) {
    Disque(40, 30, 0, 0, 1, 3, f);
    EXPECT_EQ(Lit(), (Pixels{{40, 30}}));
}

TEST_F(Shapes, DiscFillsItsEllipse) {
    Disque(100, 100, 20, 10, 1, 3, f);
    EXPECT_EQ(GetPixel(100, 100, f), 3);
    EXPECT_EQ(GetPixel(120, 100, f), 3);
    EXPECT_EQ(GetPixel(100, 110, f), 3);
    EXPECT_EQ(GetPixel(110, 104, f), 3);
    EXPECT_EQ(GetPixel(121, 100, f), 0);
    EXPECT_EQ(GetPixel(100, 111, f), 0);
}

TEST(RealRounding, RoundTakesHalvesAwayFromZeroAndTruncCutsTowardIt) {
    struct Case {
        double v;
        int32_t round, trunc;
    };
    const Case cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {0.49999999999999994, 0, 0},  // the double just below 1/2
        {-0.49999999999999994, 0, 0},
        {0.5, 1, 0},
        {-0.5, -1, 0},
        {1.4999999999999998, 1, 1},
        {4503599627370495.5, static_cast<int32_t>(4503599627370496),
         static_cast<int32_t>(4503599627370495)},
        {-7.000000000000001, -7, -7},
        {65535.5, 65536, 65535},
        {0.0, 0, 0},
        {-0.0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
        EXPECT_EQ(Round(c.v), static_cast<int32_t>(std::llround(c.v))) << c.v;
    }
}

TEST(IntegerHelpers, PowersWrapInSixteenBits) {
    EXPECT_EQ(Exposant(3, 4), 81);
    EXPECT_EQ(Exposant(2, 16), 0);
    EXPECT_EQ(Exposant(2, 15), -32768);
    EXPECT_EQ(Exposant(7, 0), 1);
    EXPECT_EQ(Exposant(7, -1), 0);
    // Negative bases: their 16-bit patterns multiply past 2^31 before the wrap.
    EXPECT_EQ(Exposant(-1, 2), 1);
    EXPECT_EQ(Exposant(-1, 3), -1);
    EXPECT_EQ(Exposant(-2, 3), -8);
    EXPECT_EQ(Exposant(-3, 11), 19461);  // -177147 modulo 65536
    EXPECT_EQ(Max(3, 3), 3);
    EXPECT_EQ(Min(-1, 2), -1);
    EXPECT_EQ(Max(-1, 2), 2);
}

}  // namespace
}  // namespace quexal

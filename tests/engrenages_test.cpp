/*
 * Tests the gear scene from its parts up to whole runs. The outline and dust tests call one
 * routine directly on a local frame block or a single grain, while the scene tests call Start
 * first, run the scene, and then read the recorded shots by loop number, the palette entries or
 * the working buffer. Where a routine has a plain or unclipped counterpart, both draw the same
 * input and their bytes are compared. Helpers turn polar directions into pixels and reduce a shot
 * to the extent of its caption, so expectations can be written as angles, columns and colours.
 */
#include "scenes/engrenages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "frame_block.h"
#include "graphics/fonts13h.h"
#include "graphics/real48.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

// The screen point at radius r in direction deg, counter-clockwise from the
// right, about (160, 100).
uint8_t AtPolar(const FrameBlock& b, int deg, int r) {
    // Only meaningful for a gear centred on (160, 100). The sine is subtracted because rows grow
    // downwards: 90 degrees at radius 30 reads (160, 70). Directions past 360 are fine, since
    // cosine and sine repeat.
    const Real48 a = deg * kPi / 180.0;
    return b.At(160 + Round(std::cos(a) * r), 100 - Round(std::sin(a) * r));
}

// A tooth spans the 20 degrees from the gear's angle, so its middle is angle + 10 and the next
// gap's middle is angle + 30. For angle -20 that gives -10, written 350, and 10.
struct TurnCase {
    int16_t angle;
    int tip;   // a direction where a tooth stands
    int root;  // a direction where a gap lies
};

TEST(GearOutline, NineTeethOfTwentyDegreesWithRadialFlanksTurningCounterClockwise) {
    for (const TurnCase& c : {TurnCase{0, 10, 30}, TurnCase{20, 30, 10}, TurnCase{-20, 350, 10}}) {
        SCOPED_TRACE(c.angle);
        FrameBlock b;
        // The fields are centre column, centre row, angle, turning step, inner radius, outer
        // radius and colour.
        TEngrenage gear{160, 100, c.angle, 0, 20, 30, 7};
        DessineEngrenage(b.f, gear);
        for (int tooth = 0; tooth < 9; ++tooth) {
            // Nine teeth share 360 degrees, so the pattern repeats every 40.
            const int tip = c.tip + 40 * tooth, root = c.root + 40 * tooth;
            EXPECT_EQ(AtPolar(b, tip, 30), 7) << "tooth at " << tip;
            EXPECT_EQ(AtPolar(b, tip, 20), 0) << "tooth at " << tip;
            EXPECT_EQ(AtPolar(b, root, 20), 7) << "gap at " << root;
            EXPECT_EQ(AtPolar(b, root, 30), 0) << "gap at " << root;
            // Both flanks of a tooth must be inked at each radius from 20 to 30. A flank that
            // leaned, or that stopped one pixel short of either arc, would leave a 0 here.
            for (int r = 20; r <= 30; ++r) {
                EXPECT_EQ(AtPolar(b, c.angle + 40 * tooth, r), 7) << "flank, radius " << r;
                EXPECT_EQ(AtPolar(b, c.angle + 40 * tooth + 20, r), 7) << "flank, radius " << r;
            }
        }
        // Hub circle of radius 30 / 8 = 3, nothing between it and the rim.
        EXPECT_EQ(b.At(163, 100), 7);
        EXPECT_EQ(b.At(160, 97), 7);
        // Starts at 5 to stay clear of the hub circle at radius 3 and its rounding, and stops
        // before the inner arc at 20.
        for (int r = 5; r < 20; ++r) EXPECT_EQ(AtPolar(b, c.tip, r), 0) << "radius " << r;
        EXPECT_EQ(gear.Angle, c.angle) << "drawing does not turn the gear";
    }
}

// The outline from the offsets kept against the plain form: gears in every
// corner and off the frame, and with the rim just inside each edge or one
// pixel past it, radii the scene's and others (a rim inside its
// hub, a rim of one radius), angles across the whole 16-bit range and on both
// sides of the degrees kept, each drawn twice, as first kept and then from
// what was kept.
TEST(GearOutline, TheKeptOffsetsDrawWhatThePlainFormDraws) {
    // The fixed seed makes a failing combination come up again on the next run.
    std::mt19937 random(20261226);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    struct Radii {
        uint8_t inner, outer;
    };
    const Radii radii[] = {{72, 88}, {60, 80}, {20, 26}, {42, 60}, {10, 14},
                           {30, 30}, {40, 35}, {0, 255}, {0, 0}};
    std::vector<int16_t> angles = {-32768, -2049, -2048, -2047, -1689, -1,   0,
                                   359,    1688,  1689,  1690,  2047,  2048, 32767};
    for (int n = 0; n < 40; ++n) angles.push_back(static_cast<int16_t>(draw(-32768, 32767)));
    for (const Radii& r : radii)
        for (const int16_t angle : angles)
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(testing::Message() << "radii " << int{r.inner} << ".." << int{r.outer}
                                                << ", angle " << angle << ", pass " << pass);
                // A random centre, anywhere or on the frame; then the
                // centres where the rim just fits inside the frame, and one
                // pixel past each of those edges.
                const int o = r.outer;
                // Each random coordinate is taken from the whole 16-bit range about one time in
                // four, independently for column and row, so some centres are off the frame in one
                // direction only.
                std::vector<std::pair<int, int>> centres = {
                    {draw(0, 3) == 0 ? draw(0, 65535) : draw(0, 319),
                     draw(0, 3) == 0 ? draw(0, 65535) : draw(0, 199)},
                    {o, o},
                    {319 - o, 199 - o},
                    {o - 1, 100},
                    {320 - o, 100},
                    {160, o - 1},
                    {160, 200 - o}};
                for (const auto& [x, y] : centres) {
                    SCOPED_TRACE(testing::Message() << "centre " << x << "," << y);
                    // The casts are part of the test: with outer radius 0 the centre o - 1 is -1
                    // and becomes 65535, and with 255 the row 199 - o is -56 and becomes 65480.
                    // Both forms must treat such centres alike.
                    TEngrenage plainGear{static_cast<uint16_t>(x),
                                         static_cast<uint16_t>(y),
                                         angle,
                                         1,
                                         r.inner,
                                         r.outer,
                                         9};
                    TEngrenage keptGear = plainGear;
                    FrameBlock plain, kept;
                    DessineEngrenagePlain(plain.f, plainGear);
                    DessineEngrenage(kept.f, keptGear);
                    // Compares the whole block, including the bytes after the visible frame, so a
                    // stray write below row 199 counts as a difference too.
                    ASSERT_TRUE(plain.block == kept.block);
                    EXPECT_EQ(keptGear.Angle, angle);
                }
            }
}

// With the centre on row 0 the upper half of the gear is cut, and at column 10 the left side as
// well. A wrapped point would show up far from the centre: column -1 of row 10 is address 3199,
// which reads back as column 319 of row 9, 309 columns from the centre.
TEST(GearOutline, PointsOffTheFrameAreDroppedNotWrapped) {
    // Gear 1's size, cut by the top edge, and the same at the left edge.
    for (const uint16_t cx : {uint16_t{220}, uint16_t{10}}) {
        SCOPED_TRACE(cx);
        FrameBlock b;
        TEngrenage gear{cx, 0, 40, -1, 60, 80, 11};
        DessineEngrenage(b.f, gear);
        int drawn = 0;
        for (size_t a = 0; a < b.block.size(); ++a) {
            if (!b.block[a]) continue;
            ++drawn;
            const int x = static_cast<int>(a % 320), y = static_cast<int>(a / 320);
            EXPECT_LE(y, 80) << "at " << x << "," << y;
            EXPECT_LE(std::abs(x - cx), 80) << "at " << x << "," << y;
        }
        // Without this, a gear that drew nothing at all would pass the two distance checks.
        EXPECT_GT(drawn, 200);
    }
}

TEST(Dust, GrainsDriftRightAndRestartAtTheLeftEdgeInTheSameStep) {
    Randomize(3);
    struct Case {
        uint16_t x;
        int8_t speed;
        bool restarts;
    };
    // Column 319 is still on the frame, so 315 + 4 stays, while 316 + 4 = 320 restarts. The
    // restart takes effect in the same call, so a grain is never left at column 320 or beyond.
    for (const Case& c : {Case{0, 1, false}, Case{315, 4, false}, Case{316, 4, true},
                          Case{318, 4, true}, Case{319, 1, true}}) {
        TPoussiere p{c.x, 77, 55, c.speed};
        MouvementPoussiere(p);
        if (!c.restarts) {
            EXPECT_EQ(p.X, c.x + c.speed);
            EXPECT_EQ(p.Y, 77);
            EXPECT_EQ(p.Coul, 55);
            EXPECT_EQ(p.Vitesse, c.speed);
        } else {
            // Only the column is fixed after a restart; the other fields are drawn at random and
            // are checked by range below.
            EXPECT_EQ(p.X, 0) << "from " << c.x;
        }
    }
    // Restarts draw a row 0..199, a grey 52..62 and a speed 1..4, each value
    // of those ranges coming up.
    std::set<int> rows, colours, speeds;
    // Starting at column 319 makes each call a restart. Colours and speeds are compared as full
    // sets, rows only by their two ends; with even draws, a given row out of 200 stays unseen in
    // 3000 tries with a chance of about 3 in 10 million.
    for (int t = 0; t < 3000; ++t) {
        TPoussiere p{319, 0, 0, 4};
        MouvementPoussiere(p);
        rows.insert(p.Y);
        colours.insert(p.Coul);
        speeds.insert(p.Vitesse);
    }
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_EQ(*rows.rbegin(), 199);
    EXPECT_EQ(colours, (std::set<int>{52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62}));
    EXPECT_EQ(speeds, (std::set<int>{1, 2, 3, 4}));
}

using Engrenages = ShowHarness;

TEST_F(Engrenages, EveryFrameIsShownForExactlyOneRefresh) {
    for (const uint16_t duree : {uint16_t{100}, uint16_t{10}}) {
        SCOPED_TRACE(duree);
        Start();
        Play(DoEngrenages, duree);
        std::vector<int> refreshes(duree, 0);
        for (const Shot& s : shots)
            if (s.loop >= 0) {
                // Must stop the test before the increment, because the loop number indexes a
                // vector of exactly duree counters.
                ASSERT_LT(s.loop, duree);
                ++refreshes[static_cast<size_t>(s.loop)];
            }
        for (int f = 0; f < duree; ++f) EXPECT_EQ(refreshes[static_cast<size_t>(f)], 1) << f;
        // Closes this run so that the next length starts from a fresh harness. The framework calls
        // TearDown again after the test body, so it has to tolerate a second call.
        TearDown();
    }
}

// The caption's colours 31..41 are drawn by nothing else.
struct CaptionExtent {
    // The limits start inverted so that the first caption pixel replaces them all. With no
    // caption, minX stays 320 and maxX stays -1, which fails the column checks.
    int minX = 320, maxX = -1, minY = 200, maxY = -1;
    uint8_t minXColour = 0, maxXColour = 0;
};
CaptionExtent CaptionOf(const Shot& shot) {
    CaptionExtent e;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (const uint8_t c = shot.At(x, y); c >= 31 && c <= 41) {
                // The strict comparison keeps the colour of the topmost pixel in the outermost
                // column, as rows are scanned from the top.
                if (x < e.minX) e.minX = x, e.minXColour = c;
                if (x > e.maxX) e.maxX = x, e.maxXColour = c;
                e.minY = std::min(e.minY, y);
                e.maxY = std::max(e.maxY, y);
            }
    return e;
}

TEST_F(Engrenages, SpokeStartsHorizontalAndReadsBackwardsAtHalfATurn) {
    Start();
    Play(DoEngrenages, 46);
    // Letter n's colour is 31 + |(n + Loop) % 20 - 10|.
    struct Case {
        int32_t loop;
        int leftCell, rightCell;  // columns of the leftmost and rightmost letter cells
        uint8_t leftColour, rightColour;
    };
    // Letters count from 1 to 17. At frame 0 the left one is letter 1, 31 + |1 - 10| = 40, and the
    // right one letter 17, 31 + |17 - 10| = 38. At frame 45 they have swapped sides: letter 17
    // gives 62 % 20 = 2, so 39, and letter 1 gives 46 % 20 = 6, so 35. The cells lie 70 and 90
    // columns from the centre at 160.
    for (const Case& c : {Case{0, 90, 250, 40, 38}, Case{45, 70, 230, 39, 35}}) {
        SCOPED_TRACE(c.loop);
        const CaptionExtent e = CaptionOf(FrameWithLoop(c.loop));
        EXPECT_GE(e.minY, 100);
        EXPECT_LE(e.maxY, 110);
        EXPECT_GE(e.minX, c.leftCell);
        // A glyph may leave empty columns in its cell, so the outermost ink is only required to
        // fall within the cell's 9 columns.
        EXPECT_LT(e.minX, c.leftCell + 9);
        EXPECT_EQ(e.minXColour, c.leftColour);
        EXPECT_GE(e.maxX, c.rightCell);
        EXPECT_LT(e.maxX, c.rightCell + 9);
        EXPECT_EQ(e.maxXColour, c.rightColour);
    }
}

TEST_F(Engrenages, SignatureSlidesWithItsColour) {
    Start();
    Play(DoEngrenages, 20);
    // The way up and the way down differ: 30 is held for frames 9 and 10, and the value drops from
    // 22 to 20 between frames 18 and 19.
    for (const auto& [loop, colour] : {std::pair{0, 21}, {9, 30}, {10, 30}, {18, 22}, {19, 20}}) {
        SCOPED_TRACE(loop);
        const Shot& shot = FrameWithLoop(loop);
        int minX = 320, inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 320; ++x)
                if (const uint8_t c = shot.At(x, y); c >= 20 && c <= 30) {
                    // Checking each pixel in the signature's range, not just one, also catches
                    // remains of an earlier frame in a neighbouring colour.
                    EXPECT_EQ(c, colour);
                    EXPECT_LE(y, 10);
                    minX = std::min(minX, x);
                    ++inked;
                }
        EXPECT_GT(inked, 0);
        EXPECT_GE(minX, colour) << "the colour is the column";
        EXPECT_LT(minX, colour + 9);
    }
}

TEST_F(Engrenages, WithNoFrameToPlayItStillClearsTheFrameAndProgramsThePalette) {
    Start();
    // Gives entry 0 a recognisable value and fills the buffer with non-zero bytes, so that keeping
    // the one and clearing the other can both be observed.
    SetPalette2(0, 1, 2, 3);
    std::memset(EcranBuffer, 0xAA, kFrameBytes);
    DoEngrenages(0);
    for (uint32_t b = 0; b < kFrameBytes; ++b) ASSERT_EQ(EcranBuffer[b], 0) << b;
    for (uint32_t b = 0; b < kFrameBytes; ++b) ASSERT_EQ(EcranVRAM[b], 0) << "nothing was shown";
    EXPECT_EQ(DacEntry(0), (std::array{1, 2, 3})) << "the background is the scene before's";
    EXPECT_EQ(DacEntry(12), (std::array{39, 13, 26}));
    EXPECT_EQ(DacEntry(19), (std::array{50, 63, 63}));
    // Entries 20 and 30, 31 and 41, and 52 and 62 are the ends of the colour ranges used by the
    // signature, the caption and the dust.
    EXPECT_EQ(DacEntry(20), (std::array{22, 22, 63}));
    EXPECT_EQ(DacEntry(30), (std::array{2, 2, 13}));
    EXPECT_EQ(DacEntry(31), (std::array{13, 13, 0}));
    EXPECT_EQ(DacEntry(41), (std::array{63, 63, 30}));
    EXPECT_EQ(DacEntry(52), (std::array{60, 60, 60}));
    EXPECT_EQ(DacEntry(62), (std::array{0, 0, 0}));
    EXPECT_EQ(ph1, "QUEXALAMBITION...");
}

TEST_F(Engrenages, ClippedSpokeLetterMatchesTheFontWriterAboveRow200AndWritesNothingBelow) {
    Start();
    for (const uint16_t y : {uint16_t{185}, uint16_t{190}, uint16_t{194}}) {
        for (int code = 0; code < 256; ++code) {
            FrameBlock plain, clipped;
            // The font writer takes its colour from this setting and the clipped writer from its
            // argument, so both must be 33 for the bytes to match.
            SetCouleurTexte(33);
            EcritLettreXY(150, y, static_cast<char>(code), plain.f);
            EcritLettreClip(150, y, static_cast<char>(code), 33, clipped.f);
            // The comparison stops at the end of the visible frame because the unclipped writer
            // may go on below row 199; the clipped block's remaining bytes are checked separately.
            ASSERT_EQ(std::memcmp(plain.block.data(), clipped.block.data(), kFrameBytes), 0)
                << "code " << code << " at row " << y;
            for (size_t a = kFrameBytes; a < kFrameBlockBytes; ++a)
                ASSERT_EQ(clipped.block[a], 0) << "code " << code << " at row " << y;
        }
    }
}

TEST_F(Engrenages, NoGlyphRowLandsPastTheFrameWhenTheSpokeStandsNearlyUpright) {
    Start();
    // The spoke turns 4 degrees a frame, and its last letter, 90 pixels out, reaches row 100 + 90
    // = 190. An eleventh glyph row would then be row 200, the first one past the frame.
    DoEngrenages(25);  // frames 21..24: theta 84..96, the last letter on row 190
    for (uint32_t b = kFrameBytes; b < kFrameBlockBytes; ++b) ASSERT_EQ(EcranBuffer[b], 0) << b;
}

}  // namespace
}  // namespace quexal

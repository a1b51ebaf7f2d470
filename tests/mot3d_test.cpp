#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars.h"
#include "graphics/mode13h.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

using Mot3D = ShowHarness;

// Pixels of the second caption line's colours (20..29) in the bottom rows,
// where only that line draws them.
int BottomCaptionPixels(const Shot& shot, int* minX = nullptr, int* maxX = nullptr) {
    int count = 0;
    for (int y = 165; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (const uint8_t c = shot.At(x, y); c >= 20 && c <= 29) {
                if (minX && (count == 0 || x < *minX)) *minX = x;
                if (maxX && (count == 0 || x > *maxX)) *maxX = x;
                ++count;
            }
    return count;
}

struct PendulumCase {
    int32_t loop;
    int bobX;          // 250 + s
    int shadowOuterX;  // the shadow's end away from the ball: 250 - s -/+ (20 - s / 4)
    int outward;       // the column step leaving the shadow at that end
};

TEST_F(Mot3D, PendulumLightsTheBallAndCastsTheShadowOppositeIt) {
    Start();
    Play(DoMot3D, 32);
    // Frame 0: s = 10, the shadow 18 wide about column 240. Frame 31: s = -10,
    // the shadow about column 260 and 22 wide (-10 / 4 truncates to -2).
    for (const PendulumCase& c : {PendulumCase{0, 260, 222, -1}, PendulumCase{31, 240, 282, +1}}) {
        SCOPED_TRACE(c.loop);
        const Shot& shot = FrameWithLoop(c.loop);
        EXPECT_EQ(shot.At(250, 0), 14) << "the string hangs from (250, 0)";
        EXPECT_EQ(shot.At(c.bobX, 40), 70);
        EXPECT_EQ(shot.At(c.bobX + 5, 40), 70);
        EXPECT_EQ(shot.At(c.bobX + 6, 40), 0);
        EXPECT_EQ(shot.At(c.shadowOuterX, 94), 18);
        EXPECT_EQ(shot.At(c.shadowOuterX + c.outward, 94), 0);
        EXPECT_EQ(shot.At(500 - c.bobX, 99), 18)
            << "the shadow's lowest point shows below the ball";
        // The brightest red at the light, 10 rows above the centre and s to
        // the side; the centre, 14 pixels from it, is 7 steps darker. The top
        // and bottom rows of the ball are 19 pixels from the centre.
        EXPECT_EQ(shot.At(c.bobX, 70), 50);
        EXPECT_EQ(shot.At(250, 80), 57);
        EXPECT_EQ(shot.At(250, 60), 0);
        EXPECT_EQ(shot.At(250, 61), 56);
        EXPECT_EQ(shot.At(250, 99), 65);
        EXPECT_EQ(shot.At(250, 100), 0);
        EXPECT_EQ(shot.Colour(50), (std::array<uint8_t, 3>{38, 0, 0}));
    }
}

TEST_F(Mot3D, TheReplayNeverShowsTheSecondCaptionLine) {
    Start();
    Play(DoMot3D, 40);
    int shown = 0;
    for (const Shot& s : shots)
        if (s.loop >= 0) {
            ++shown;
            EXPECT_EQ(BottomCaptionPixels(s), 0) << "frame " << s.loop;
        }
    EXPECT_EQ(shown, 40);
}

TEST_F(Mot3D, SecondCaptionLineLettersAppearOneAfterAnother) {
    Start();
    Play(DoMot3D, 252);
    EXPECT_EQ(BottomCaptionPixels(FrameWithLoop(174)), 0);
    // Frame 175: only the first letter, on its orbit about column 15.
    int minX = 0, maxX = 0;
    EXPECT_GT(BottomCaptionPixels(FrameWithLoop(175), &minX, &maxX), 0);
    EXPECT_GE(minX, 10);
    EXPECT_LE(maxX, 28);
    // Frame 251: the exclamation mark, letter 20, about column 300.
    EXPECT_GT(BottomCaptionPixels(FrameWithLoop(250), &minX, &maxX), 0);
    EXPECT_LT(maxX, 295);
    EXPECT_GT(BottomCaptionPixels(FrameWithLoop(251), &minX, &maxX), 0);
    EXPECT_GE(maxX, 295);
}

TEST_F(Mot3D, SignatureTakesTheColourOfTheSecondLinesLastLetter) {
    Start();
    Play(DoMot3D, 4);
    // 20 + |(Loop / 2 + 20) % 18 - 9|: 27 for frames 0 and 1, 26 for 2 and 3,
    // long before the line itself shows.
    for (const auto& [loop, colour] : {std::pair{0, 27}, {1, 27}, {2, 26}, {3, 26}}) {
        const Shot& shot = FrameWithLoop(loop);
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 225; x < 320; ++x)
                if (const uint8_t c = shot.At(x, y); c >= 20 && c <= 29) {
                    EXPECT_EQ(c, colour) << "frame " << loop << " at " << x << "," << y;
                    ++inked;
                }
        EXPECT_GT(inked, 0) << "frame " << loop;
    }
}

TEST_F(Mot3D, WithNoFrameToPlayItStillSetsUpAndLeavesTheTitlesColoursAlone) {
    Start();
    SetPalette2(14, 1, 2, 3);
    SetPalette2(15, 4, 5, 6);
    SetPalette2(18, 7, 8, 9);
    DoMot3D(0);
    EXPECT_EQ(ph1, "QUEXAL MOTEUR 3D");
    EXPECT_EQ(ph2, "J ' T E   J U R E  !");
    EXPECT_EQ(ph2.size(), 20u);
    EXPECT_EQ(ph3, "TRUXOLEM");
    EXPECT_EQ(DacEntry(14), (std::array{1, 2, 3}));
    EXPECT_EQ(DacEntry(15), (std::array{4, 5, 6}));
    EXPECT_EQ(DacEntry(18), (std::array{7, 8, 9}));
    // Ramp ends: caption blue, ball red (brightest at 50, black at 69), tube.
    EXPECT_EQ(DacEntry(20), (std::array{0, 9, 9}));
    EXPECT_EQ(DacEntry(29), (std::array{18, 45, 63}));
    EXPECT_EQ(DacEntry(50), (std::array{38, 0, 0}));
    EXPECT_EQ(DacEntry(69), (std::array{0, 0, 0}));
    EXPECT_EQ(DacEntry(161), (std::array{25, 3, 20}));
    EXPECT_EQ(DacEntry(167), (std::array{7, 21, 8}));
    for (uint32_t b = 0; b < kFrameBytes; ++b) ASSERT_EQ(EcranVRAM[b], 0) << "nothing was shown";
}

// A font sheet in which every cell has ink at its corner and at one pixel of
// its own, 1 + code mod 98 counted row by row, so a letter is known by it.
struct MarkPixel {
    int dx, dy;
};
MarkPixel MarkOf(char c) {
    const int p = 1 + static_cast<uint8_t>(c) % 98;
    return {p % 9, p / 9};
}
void UseMarkedFont() {
    UseFontSheet([](uint8_t code, int dx, int dy) {
        const MarkPixel m = MarkOf(static_cast<char>(code));
        return (dx == 0 && dy == 0) || (dx == m.dx && dy == m.dy);
    });
}

// Where the caption path keeps clear of the tube: the letter, the corner of
// its cell and its colour, worked out by hand from the path.
TEST_F(Mot3D, CaptionLettersRunTheFigureOfEightLastLetterFirstInTheirBlues) {
    Start();
    UseMarkedFont();
    Play(DoMot3D, 251);
    struct Case {
        int32_t loop;
        char letter;
        int x, y;
        uint8_t colour;
    };
    const Case cases[] = {
        {0, 'Q', 29, 67, 23},   {0, 'U', 11, 75, 25},   {0, 'E', 1, 82, 26},
        {0, 'X', 1, 88, 27},    {0, 'A', 11, 93, 28},   {100, 'R', 1, 82, 26},
        {100, 'D', 29, 97, 28}, {100, 'Q', 107, 1, 29}, {250, '3', 80, 0, 29},
        {250, 'E', 1, 12, 27},
    };
    for (const Case& c : cases) {
        const Shot& shot = FrameWithLoop(c.loop);
        const MarkPixel m = MarkOf(c.letter);
        EXPECT_EQ(shot.At(c.x, c.y), c.colour) << c.letter << " at frame " << c.loop;
        EXPECT_EQ(shot.At(c.x + m.dx, c.y + m.dy), c.colour) << c.letter << " at frame " << c.loop;
    }
}

// The top ring's seven corners: the turn offset |Loop % 624 - 312| is 312 at
// frames 0 and 624, 0 at 312, and the same 212 at frames 100 and 524. Each
// corner shows the colour of the outline segment that starts there (corner 1
// that of segment 7, drawn last).
TEST_F(Mot3D, TheTubeTurnsOneWayFor312FramesAndBackForTheNext312) {
    Start();
    Play(DoMot3D, 625);
    struct Case {
        int32_t loop;
        std::array<std::array<int, 2>, 7> corners;
    };
    const Case cases[] = {
        {0, {{{159, 25}, {135, 35}, {85, 37}, {46, 29}, {47, 18}, {88, 11}, {137, 14}}}},
        {312, {{{113, 28}, {96, 29}, {82, 27}, {82, 25}, {95, 23}, {112, 24}, {120, 26}}}},
        {624, {{{160, 25}, {135, 35}, {84, 37}, {45, 29}, {47, 18}, {88, 11}, {138, 14}}}},
        {100, {{{94, 13}, {135, 16}, {150, 25}, {128, 33}, {85, 35}, {54, 28}, {56, 19}}}},
        {524, {{{93, 12}, {138, 15}, {154, 25}, {130, 34}, {84, 35}, {50, 28}, {53, 18}}}},
    };
    for (const Case& c : cases)
        for (int k = 1; k <= 7; ++k) {
            const auto [x, y] = c.corners[k - 1];
            EXPECT_EQ(FrameWithLoop(c.loop).At(x, y), k == 1 ? 167 : 160 + k)
                << "corner " << k << " at frame " << c.loop;
        }
}

}  // namespace
}  // namespace quexal

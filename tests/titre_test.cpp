/*
 * Plays the title scene through DoTitre and reads pixels back from the frames it showed, and steps
 * single points directly through AnimeTrace and AnimeOnde. The tests that play the scene keep one
 * order: Start, then whatever font, seed, palette or picture they need, then Play, and only then a
 * look at the shots. Some expected values are fixed positions and colours, others come from the
 * picture file or from replaying the random draws from the same seed. The direct tests set a
 * point's fields, step it and read the fields again.
 */
#include "scenes/titre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/real48.h"
#include "pcx_files.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

// The title scene with a font sheet of the test's own: every cell of the
// 16 x 16 grid gets ink where ink(dx, dy) says, so glyph corners and colours
// can be read back from the frames.
class TitreScene : public ShowHarness {
protected:
    void UseFont(const std::function<bool(int dx, int dy)>& ink) {
        // The character code is dropped, so the glyphs are all alike. The lambda holds ink by
        // reference, which is valid only while UseFont runs.
        UseFontSheet([&ink](uint8_t, int dx, int dy) { return ink(dx, dy); });
    }
    // One pixel per glyph, at the cell's top left: reading a cell's corner gives the letter's
    // colour, and neighbouring letters cannot cover it.
    void UseCornerFont() {
        UseFont([](int dx, int dy) { return dx == 0 && dy == 0; });
    }
};

TEST_F(TitreScene, TheRingsFirstAndLastLettersStandWhereTheirAnglesPutThemOnTheFirstFrame) {
    Start();
    UseCornerFont();
    Play(DoTitre, 1);
    const Shot& first = FrameWithLoop(0);
    EXPECT_EQ(first.At(244, 98), 27) << "c = 1 at angle 20/90";
    EXPECT_EQ(first.At(242, 80), 18) << "c = 27 at angle 6";
}

TEST_F(TitreScene, WithTheFontSheetTheRingsLettersAndTheCaptionsShowInTheirColours) {
    Start();
    Play(DoTitre, 400);
    // True if the colour occurs anywhere in the 9 x 11 cell whose top left is (x0, y0). With the
    // real glyph shapes it is not known which pixel of a cell has ink, so the whole cell is
    // searched.
    auto cellHolds = [](const Shot& s, int x0, int y0, uint8_t colour) {
        for (int y = y0; y < y0 + 11; ++y)
            for (int x = x0; x < x0 + 9; ++x)
                if (s.At(x, y) == colour) return true;
        return false;
    };
    const Shot& first = FrameWithLoop(0);
    EXPECT_TRUE(cellHolds(first, 242, 80, 18)) << "the T of TRUXOLEM, last on the ring";
    EXPECT_TRUE(cellHolds(first, 30, 30, 96)) << "the S of SA PREMIERE";
    // The captions' colour is 96 + Loop % 64, and 100 % 64 is 36.
    EXPECT_TRUE(cellHolds(FrameWithLoop(100), 30, 30, 96 + 36));
    for (int32_t loop : {0, 1, 30, 100, 250, 399})
        Look("titre_" + std::to_string(loop), FrameWithLoop(loop));
}

TEST_F(TitreScene, TheEmblemHidesTheRingInsideTheFrontBandOnlyOverAWholeTurn) {
    Start();
    // Solid cells make the ring cover as much as it can, so a place where it should be hidden is
    // really put to the test.
    UseFont([](int, int) { return true; });
    Play(DoTitre, 180);  // 2 degrees a frame: one whole turn
    const TPCXImg pic = LoadPicture("gfx\\biohaz.pcx");
    int ringOverInkOutside = 0, ringInsideBand = 0;
    for (int32_t loop = 0; loop < 180; ++loop) {
        const Shot& s = FrameWithLoop(loop);
        for (int y = 45; y < 145; ++y)
            for (int x = 55; x < 260; ++x) {
                // Ink is 254 in the picture file but is drawn on the frame as colour 200.
                const bool ink = pic.GetPoint(x, y) == 254;
                const bool inBand = y >= 50 && y <= 80 && x >= 110 && x <= 215;
                const uint8_t c = s.At(x, y);
                // The dots use colours 0 to 32, which overlap this range. They do not disturb the
                // counts: the band ends at row 80, far above them, and below it only pixels with
                // ink count, while the picture has no ink in the dots' area.
                const bool ring = c >= 5 && c <= 41;
                if (inBand && ink) {
                    ASSERT_EQ(c, 200) << "(" << x << ", " << y << ") at Loop " << loop;
                }
                if (inBand && !ink && ring) ++ringInsideBand;
                if (!inBand && ink && ring) ++ringOverInkOutside;
            }
    }
    // The two counts keep the assertion in the loop from passing merely because the ring never
    // came near the emblem.
    EXPECT_GT(ringInsideBand, 0) << "the ring is seen between the emblem's shapes at the top";
    EXPECT_GT(ringOverInkOutside, 0) << "the ring passes in front of the emblem's lower part";
}

TEST_F(TitreScene, ThePictureIsAnInkMaskClearOfTheCaptionsTheMonitorAndTheDots) {
    Start();
    const TPCXImg pic = LoadPicture("gfx\\biohaz.pcx");
    // These are the last column and row, so the picture is 320 x 200 and the loops below stay
    // inside it.
    ASSERT_EQ(pic.Header.MaxGauche, 319);
    ASSERT_EQ(pic.Header.MaxHaut, 199);
    struct Box {
        const char* what;
        int x0, y0, x1, y1;
    };
    // Both ends of a box are included. The dots' box follows from their motion: columns 10 to 100,
    // and rows 150 - 14 to 150 + 14, 14 being the largest amplitude drawn.
    const Box boxes[] = {
        {"SA PREMIERE", 30, 27, 135, 40},     {"RELEASE :", 210, 27, 297, 40},
        {"quoted title", 107, 164, 212, 177}, {"monitor", 230, 140, 310, 180},
        {"dots", 10, 136, 100, 164},
    };
    int ink = 0, inkInBand = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = pic.GetPoint(x, y);
            ASSERT_TRUE(v == 0 || v == 254) << "(" << x << ", " << y << ") holds " << int{v};
            if (v != 254) continue;
            ++ink;
            if (y >= 50 && y <= 80 && x >= 110 && x <= 215) ++inkInBand;
            for (const Box& b : boxes)
                EXPECT_FALSE(x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1)
                    << "ink at (" << x << ", " << y << ") inside the " << b.what;
        }
    // Without lower bounds a blank picture would pass the checks above.
    EXPECT_GT(ink, 4000);
    EXPECT_GT(inkInBand, 500);
}

TEST_F(TitreScene, LeavesThePicturesColoursInTheDacExceptEntryZero) {
    Start();
    // Entry 0 gets a recognisable value before the scene runs, so that any write to it by the
    // scene would show.
    SetPalette2(0, 1, 2, 3);
    Play(DoTitre, 1);
    const TPCXImg pic = LoadPicture("gfx\\biohaz.pcx");
    const TPalette& dac = CurrentDac();
    EXPECT_EQ(dac[0].RedVal, 1);
    EXPECT_EQ(dac[0].GreenVal, 2);
    EXPECT_EQ(dac[0].BlueVal, 3);
    for (int e = 1; e < 256; ++e) {
        // The file holds 8-bit components and the DAC 6-bit ones: 255 / 4 gives 63, the brightest.
        EXPECT_EQ(dac[e].RedVal, pic.Palette256[e].RedVal / 4) << e;
        EXPECT_EQ(dac[e].GreenVal, pic.Palette256[e].GreenVal / 4) << e;
        EXPECT_EQ(dac[e].BlueVal, pic.Palette256[e].BlueVal / 4) << e;
    }
    // The captions' shadow is white.
    EXPECT_EQ(dac[15].RedVal + dac[15].GreenVal + dac[15].BlueVal, 3 * 63);
}

TEST_F(TitreScene, ShadowsJitterWithinFiveColumnsRightAndOneRowWhileFacesStayPut) {
    Start();
    UseCornerFont();
    Play(DoTitre, 400);
    std::set<std::pair<int, int>> offsets;
    for (int32_t loop = 0; loop < 400; ++loop) {
        const Shot& s = FrameWithLoop(loop);
        const uint8_t face = static_cast<uint8_t>(96 + loop % 64);
        EXPECT_EQ(s.At(30, 30), face);
        EXPECT_EQ(s.At(210, 30), face);
        EXPECT_EQ(s.At(107, 167), face);
        std::vector<std::pair<int, int>> found;
        // An unshifted shadow pixel stands at (32, 28), two columns right of its face and two rows
        // up. The search window is wider than the allowed offsets, so a shadow that strays too far
        // is found and reported with its offset.
        for (int y = 24; y <= 32; ++y)
            for (int x = 28; x <= 40; ++x)
                if (s.At(x, y) == 15) found.push_back({x - 32, y - 28});
        ASSERT_EQ(found.size(), 1u) << "Loop " << loop;
        const auto [dx, dy] = found[0];
        EXPECT_TRUE(dx >= 0 && dx <= 5 && dy >= -1 && dy <= 1) << dx << ", " << dy;
        // The three shadows move together.
        EXPECT_EQ(s.At(212 + dx, 28 + dy), 15);
        EXPECT_EQ(s.At(109 + dx, 165 + dy), 15);
        offsets.insert(found[0]);
    }
    // Six columns times three rows make 18 offsets, and 400 frames give each about 22 chances to
    // appear.
    EXPECT_EQ(offsets.size(), 18u) << "every offset 0..5 x -1..1 turns up";
}

// The dots' corner of the frame (columns 0..105, rows 130..170) holds no
// caption, ring letter or trace: there a frame is exactly a black frame, the
// dots plotted in order, then the emblem in colour 200 over them. The
// picture here has ink on a checkerboard over that corner, so that the dots
// pass both over ink and between it, and the dots are followed from the same
// random draws as the scene's.
TEST_F(TitreScene, DotsShowBetweenTheEmblemsInkAndHideUnderIt) {
    Start({}, 5);
    UseCornerFont();
    auto ink = [](int x, int y) { return x <= 105 && y >= 130 && y <= 170 && (x + y) % 2 == 0; };
    std::vector<uint8_t> pixels(320 * 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (ink(x, y)) pixels[static_cast<size_t>(y * 320 + x)] = 254;
    const ScratchDirectory dir;
    // The picture must be in place before Play, because the scene loads it there.
    dir.Write("gfx/biohaz.pcx", PcxFile(320, 200, PcxCodes(pixels)));
    constexpr int kFrames = 120;
    Randomize(41);
    Play(DoTitre, kFrames);

    // The same seed again: from here the test must draw in exactly the scene's order, since one
    // draw more or less would shift every later value.
    Randomize(41);
    // Dots are numbered from 1, so element 0 stays unused.
    TPointOnde dots[65];
    for (int d = 1; d <= 64; ++d) {
        dots[d].X = static_cast<uint16_t>(10 + d);
        dots[d].Sens = 1;
        dots[d].Periode = static_cast<int8_t>(15 + Random(10));
        dots[d].Amplitude = static_cast<int8_t>(5 + Random(10));
    }
    int shown = 0, hidden = 0;
    for (int32_t loop = 0; loop < kFrames; ++loop) {
        std::vector<uint8_t> plain(320 * 200, 0);
        for (int d = 1; d <= 64; ++d) {
            // Steps the dot and, on its beats, draws new values, so the dots must be stepped in
            // this order, once a frame. Dot 3 at Loop 10 gets T = 13.
            AnimeOnde(static_cast<uint16_t>(d + loop), dots[d]);
            // A later dot overwrites an earlier one on the same pixel, as in the scene.
            plain[static_cast<size_t>(dots[d].Y * 320 + dots[d].X)] = static_cast<uint8_t>(d / 2);
            (ink(dots[d].X, dots[d].Y) ? hidden : shown) += 1;
        }
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (ink(x, y)) plain[static_cast<size_t>(y * 320 + x)] = 200;
        // The results are not needed, but the draws must be made to keep the sequence in step for
        // the next frame.
        Random(6);  // the shadows' offsets
        Random(3);
        const Shot& s = FrameWithLoop(loop);
        for (int y = 130; y <= 170; ++y)
            for (int x = 0; x <= 105; ++x)
                ASSERT_EQ(s.At(x, y), plain[static_cast<size_t>(y * 320 + x)])
                    << "(" << x << ", " << y << ") at Loop " << loop;
    }
    // 120 frames of 64 dots make 7680 plots, split between the two counts.
    EXPECT_GT(shown, 1000);
    EXPECT_GT(hidden, 1000);
}

// Preparation draws Periode then Amplitude for each dot; the first frame
// redraws Periode at T = 30, 60 and Amplitude at T = 32, 64, then the shadow.
TEST_F(TitreScene, TheFirstFrameFollowsTheOrderOfTheRandomDraws) {
    Start({}, 5);
    UseCornerFont();
    Randomize(77);
    Play(DoTitre, 1);
    Randomize(77);
    int periode[65], amplitude[65];
    for (int d = 1; d <= 64; ++d) {
        periode[d] = 15 + Random(10);
        amplitude[d] = 5 + Random(10);
    }
    // The four redraws share the range 10, so only their number matters here, not which dot they
    // belong to.
    for (int redraw = 0; redraw < 4; ++redraw) Random(10);  // after each row is placed
    const int k = Random(6), l = Random(3) - 1;

    const Shot& s = FrameWithLoop(0);
    // Dot 1 has colour 1 / 2 = 0 and cannot be told from the background. The others stand one step
    // right of their start at 10 + d, each in a column of its own, so none hides another.
    for (int d = 2; d <= 64; ++d) {
        const int y =
            150 + static_cast<int>(std::llround(amplitude[d] * std::cos(d * kPi / periode[d])));
        EXPECT_EQ(s.At(11 + d, y), d / 2) << "dot " << d;
    }
    EXPECT_EQ(s.At(32 + k, 28 + l), 15);
}

TEST(TitreTrace, APointRunsFlatThenPeakThenDipInItsPeriodOf45) {
    TPointTrace p;
    p.X = 231;
    struct Expect {
        uint16_t T;
        uint8_t etat;
        uint16_t y;
    };
    const Expect table[] = {{44, 0, 162}, {45, 1, 162}, {50, 1, 147}, {54, 1, 157},
                            {55, 2, 162}, {60, 2, 169}, {64, 2, 164}, {65, 0, 162},
                            {89, 0, 162}, {90, 1, 162}, {95, 1, 147}};
    size_t next = 0;
    // T is stepped one by one, not just at the table's rows, because the point carries Etat from
    // one call to the next.
    for (uint16_t T = 1; T <= 95; ++T) {
        AnimeTrace(T, p);
        if (next < std::size(table) && table[next].T == T) {
            EXPECT_EQ(p.Etat, table[next].etat) << "T = " << T;
            EXPECT_EQ(p.Y, table[next].y) << "T = " << T;
            ++next;
        }
    }
    // Shows that no row of the table was passed over, as one out of order or beyond T = 95 would
    // be.
    EXPECT_EQ(next, std::size(table));
}

TEST(TitreTrace, APointWaitsOnTheFlatLineUntilItsPhaseComesRound) {
    TPointTrace p;
    p.X = 231;
    // T = 50 lies in the middle of a peak for a point already running, yet a fresh point stays
    // flat: a peak begins only when T reaches a multiple of 45, here 90.
    for (uint16_t T = 50; T < 90; ++T) {
        AnimeTrace(T, p);
        EXPECT_EQ(p.Etat, 0);
        EXPECT_EQ(p.Y, 162);
    }
}

TEST(TitreTrace, PointsStepRightAndWrapFromColumn311To230) {
    const std::pair<uint16_t, uint16_t> cases[] = {{230, 231}, {309, 310}, {310, 230}};
    for (const auto& [from, to] : cases) {
        TPointTrace p;
        p.X = from;
        AnimeTrace(7, p);
        EXPECT_EQ(p.X, to) << from;
    }
}

TEST(TitreDots, DotsTurnBackAtColumns100And10) {
    struct Case {
        uint16_t x;
        int8_t sens;
        uint16_t x2;
        int8_t sens2;
    };
    // Turning takes a call of its own: a dot at 99 moves to 100 and keeps its direction, and the
    // next call flips Sens without moving it.
    const Case cases[] = {
        {100, 1, 100, -1}, {99, 1, 100, 1}, {10, -1, 10, 1}, {11, -1, 10, -1}, {50, -1, 49, -1}};
    for (const Case& c : cases) {
        TPointOnde p;
        p.X = c.x;
        p.Sens = c.sens;
        p.Amplitude = 9;
        p.Periode = 20;
        // T = 1 is on neither beat, so no random draw takes place.
        AnimeOnde(1, p);
        EXPECT_EQ(p.X, c.x2) << c.x << " " << int{c.sens};
        EXPECT_EQ(p.Sens, c.sens2) << c.x << " " << int{c.sens};
    }
}

// The row from the cosines kept against the formula worked out afresh, for
// every period a byte holds (0 included) and T on both sides of the kept
// range, each twice: once as it is first kept, once from the kept value.
TEST(TitreDots, KeptCosinesGiveTheRowsTheFormulaGives) {
    for (int pass = 0; pass < 2; ++pass)
        for (int periode = -128; periode <= 127; ++periode)
            for (const uint16_t T : {0, 1, 29, 30, 31, 32, 500, 1023, 1024, 40000, 65535}) {
                // A fresh point each time, since AnimeOnde may replace Periode and Amplitude when
                // T falls on a beat.
                TPointOnde p;
                p.X = 50;
                p.Sens = 1;
                p.Amplitude = 14;
                p.Periode = static_cast<int8_t>(periode);
                const auto plain = static_cast<uint16_t>(
                    150 + Round(14 * std::cos((T * kPi) / static_cast<int8_t>(periode))));
                AnimeOnde(T, p);
                ASSERT_EQ(p.Y, plain) << "T " << T << ", period " << periode;
            }
}

TEST(TitreDots, DotsSwingAroundRow150AndDrawNewSwingsOnlyOnTheirBeats) {
    Randomize(3);
    TPointOnde p;
    p.X = 40;
    p.Sens = 1;
    p.Amplitude = 7;
    p.Periode = 21;
    AnimeOnde(0, p);
    EXPECT_EQ(p.Y, 157) << "the row uses the amplitude held before the beat's new draw";
    std::set<int> amplitudes, periodes;
    for (uint16_t T = 1; T < 3000; ++T) {
        // Copied before the call, because on a beat the row still follows the old amplitude while
        // the field already holds the new one.
        const int8_t a = p.Amplitude, per = p.Periode;
        AnimeOnde(T, p);
        EXPECT_LE(std::abs(p.Y - 150), a) << T;
        // Nothing is asserted on the beat itself, where a draw may give the same value again.
        if (T % 32 != 0) {
            EXPECT_EQ(p.Amplitude, a) << T;
        }
        if (T % 30 != 0) {
            EXPECT_EQ(p.Periode, per) << T;
        }
        amplitudes.insert(p.Amplitude);
        periodes.insert(p.Periode);
        EXPECT_TRUE(p.X >= 10 && p.X <= 100);
    }
    // The sets are ordered, so their ends are the smallest and largest values seen: 5 + 0 to 5 +
    // 9, and 15 + 0 to 15 + 9.
    EXPECT_EQ(*amplitudes.begin(), 5);
    EXPECT_EQ(*amplitudes.rbegin(), 14);
    EXPECT_EQ(*periodes.begin(), 15);
    EXPECT_EQ(*periodes.rbegin(), 24);
}

TEST_F(TitreScene, SpaceEndsTheSceneAfterTheFrameInWhichItCame) {
    Start({{3, 32}});
    Play(DoTitre, 400);
    // Space moves Loop to the full count given to Play, although the frames shown stop much
    // earlier.
    EXPECT_EQ(Loop, 400);
    EXPECT_FALSE(FinDeLaDemo);
    // The frame copied as refresh 3 began, when the key came, is the last one.
    ASSERT_GT(shots.size(), 3u);
    int32_t last = -1;
    for (const Shot& s : shots) last = std::max(last, s.loop);
    EXPECT_EQ(last, shots[3].loop);
    EXPECT_GE(last, 1);
}

TEST_F(TitreScene, EscapeEndsTheSceneAndTheShow) {
    Start({{3, 27}});
    Play(DoTitre, 400);
    EXPECT_TRUE(FinDeLaDemo);
    // Unlike Space, Escape leaves Loop near where the key came and raises FinDeLaDemo.
    EXPECT_LT(Loop, 10);
}

}  // namespace
}  // namespace quexal
